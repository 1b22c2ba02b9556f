// ARB8 record: classification into ARB4..ARB8, encodings, validation, storage in both database
// formats, description and wireframe.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/fullpath.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/plot.h>
#include <tracer/prim/arb8.h>
#include <tracer/wdb.h>
#include <zu/external.h>
#include <zu/list.h>
#include <zu/malloc.h>
#include <zu/vls.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"

namespace {

struct P3 {
    double x, y, z;
};

// Reads pts[0] to pts[7] unchecked, so eight points are required. Fields other than the magic
// number and the points are zero.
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

// The unit cube: base 1234 at z = 0, top 5678 above it.
const std::vector<P3> kCube = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                               {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
// Standard encodings of the lower types over the same base.
const std::vector<P3> kArb7 = {{0, 0, 0}, {1, 0, 0},   {1, 1, 0},     {0, 1, 0},
                               {0, 0, 1}, {1, 0, 0.8}, {1, 0.3, 0.7}, {0, 0, 1}};
// Points 5 and 6 share one end of the ridge, 7 and 8 the other. These are the standard places for
// the ARB6 repeats; the same number of repeats elsewhere makes the encoding non-standard.
const std::vector<P3> kArb6 = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                               {0.5, 0, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {0.5, 1, 1}};
const std::vector<P3> kArb5 = {{0, 0, 0},   {1, 0, 0},   {1, 1, 0},   {0, 1, 0},
                               {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}};
const std::vector<P3> kArb4 = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0},
                               {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};

// idx is zero-based while the case names count from 1: with(kCube, 7, p) moves P8. The list is
// taken by value, so the shared constants stay as they are.
std::vector<P3> with(std::vector<P3> pts, int idx, P3 p) {
    pts[idx] = p;
    return pts;
}

const zn_tol kTol = ZN_TOL_INIT_STD;

// An rt_db_internal owning a heap copy of the record.
class ArbObject {
  public:
    // The copy must come from zu_malloc, because the destructor hands idb_ptr to
    // rt_db_free_internal. The caller's record may be a temporary.
    explicit ArbObject(const rt_arb_internal &arb) {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ARB8;
        ip.idb_functab = &OBJ[ID_ARB8];
        auto *p = static_cast<rt_arb_internal *>(zu_malloc(sizeof(rt_arb_internal), "test arb"));
        *p = arb;
        ip.idb_ptr = p;
    }
    // The record is released as the kind named in ip, so a test that changes idb_type must put it
    // back first. An ArbObject must not be copied, since both copies would release one record.
    ~ArbObject() { rt_db_free_internal(&ip); }
    rt_arb_internal *arb() { return static_cast<rt_arb_internal *>(ip.idb_ptr); }
    rt_db_internal ip;
};

// An eps of 0.0 demands exact equality. The trace shows the zero-based index, so trace 6 is stored
// point 7.
void expect_points(const rt_arb_internal *arb, const std::vector<P3> &pts, double eps) {
    for (int i = 0; i < 8; i++) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(arb->pt[i][0], pts[i].x, eps);
        EXPECT_NEAR(arb->pt[i][1], pts[i].y, eps);
        EXPECT_NEAR(arb->pt[i][2], pts[i].z, eps);
    }
}

// ------------------------------------------------------------------------------------------------
// Classification

TEST(ArbClassify, StandardEncodings) {
    struct Case {
        const char *name;
        std::vector<P3> pts;
        // The return value: how many points have no coincident partner. Adding the number of
        // groups gives the type: ARB7 has 6 + 1, ARB6 4 + 2, ARB5 4 + 1 and ARB4 2 + 2.
        int n;
        int type;
        std::vector<int> ungrouped;
        std::vector<int> members;  // groups[2 .. ] up to the first -1
    };
    const Case cases[] = {
        {"arb8", kCube, 8, 8, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
        {"arb7", kArb7, 6, 7, {0, 1, 2, 3, 5, 6}, {4, 7}},
        {"arb6", kArb6, 4, 6, {0, 1, 2, 3}, {4, 5, 6, 7}},
        {"arb5", kArb5, 4, 5, {0, 1, 2, 3}, {4, 5, 6, 7}},
        {"arb4", kArb4, 2, 4, {1, 2}, {0, 3, 4, 5, 6, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_arb_internal arb = make_arb(c.pts);
        // groups needs 11 slots: two group sizes, up to eight members and the closing -1.
        int type = -1, ungrouped[8], groups[11];
        ASSERT_EQ(rt_arb_get_cgtype(&type, &arb, &kTol, ungrouped, groups), c.n);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(std::vector<int>(ungrouped, ungrouped + c.n), c.ungrouped);
        std::vector<int> members;
        for (int k = 2; k <= 10 && groups[k] >= 0; k++) members.push_back(groups[k]);
        EXPECT_EQ(members, c.members);
        EXPECT_EQ(rt_arb_nonstandard_encoding(&arb, kTol.dist_sq), 0);
        EXPECT_EQ(rt_arb_validate(nullptr, &arb, &kTol, nullptr), 0);
        EXPECT_EQ(rt_arb_check_points(&arb, c.type, &kTol), 0);

        ArbObject obj(arb);
        EXPECT_EQ(rt_arb_std_type(&obj.ip, &kTol), c.type);
    }
}

// In the ARB6 the pairs are 5, 6 and 7, 8. In the ARB4 points 1 and 4 form a pair and points 5 to
// 8 a group of four.
TEST(ArbClassify, GroupSizesOfLowerTypes) {
    rt_arb_internal arb6 = make_arb(kArb6);
    rt_arb_internal arb4 = make_arb(kArb4);
    int type = 0, u[8], g[11];
    rt_arb_get_cgtype(&type, &arb6, &kTol, u, g);
    EXPECT_EQ(g[0], 2);
    EXPECT_EQ(g[1], 2);
    rt_arb_get_cgtype(&type, &arb4, &kTol, u, g);
    EXPECT_EQ(g[0], 2);
    EXPECT_EQ(g[1], 4);
}

TEST(ArbClassify, UnrecognisedPatterns) {
    struct Case {
        const char *name;
        std::vector<P3> pts;
        // On failure the list may name a point twice: with points 2, 3 and 4 equal, indices 2 and
        // 3 appear again after 1, 2, 3, so it cannot be read as a set of distinct points.
        std::vector<int> members;
        const char *log;
    };
    const std::vector<P3> same(8, P3{2, 3, 4});
    std::vector<P3> three = kCube;
    // Points 1 and 5 to 8 stay without a partner, which is the 5 in the expected message; eight
    // coincident points leave 0.
    three[2] = three[3] = three[1];
    const Case cases[] = {
        {"eight coincident",
         same,
         {0, 1, 2, 3, 4, 5, 6, 7},
         "rt_arb_get_cgtype: bad number of unique vectors (0)\n"},
        {"points 2, 3, 4 equal",
         three,
         {1, 2, 3, 2, 3},
         "rt_arb_get_cgtype: bad number of unique vectors (5)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_arb_internal arb = make_arb(c.pts);
        // 77 is no ARB type, so finding it again proves that a failed call leaves type untouched.
        int type = 77, u[8], g[11];
        LogCapture log;
        EXPECT_EQ(rt_arb_get_cgtype(&type, &arb, &kTol, u, g), 0);
        EXPECT_EQ(type, 77);
        EXPECT_EQ(log.text(), c.log);
        std::vector<int> members;
        for (int k = 2; k <= 10 && g[k] >= 0; k++) members.push_back(g[k]);
        EXPECT_EQ(members, c.members);

        ArbObject obj(arb);
        EXPECT_EQ(rt_arb_std_type(&obj.ip, &kTol), 0);
    }
}

// The call ends the process, so EXPECT_EXIT runs it in a child process and checks the exit code
// and the error output there.
TEST(ArbClassifyDeathTest, StdTypeOfAnotherKindIsFatal) {
    rt_arb_internal arb = make_arb(kCube);
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_type = ID_ARBN;
    ip.idb_ptr = &arb;
    EXPECT_EXIT(rt_arb_std_type(&ip, &kTol), testing::ExitedWithCode(12),
                "rt_arb_std_type: not ARB!");
}

TEST(ArbEncoding, NonStandardPatterns) {
    struct Case {
        const char *name;
        std::vector<P3> pts;
        int expect;
    };
    std::vector<P3> six_wrong = kCube;  // six distinct points, repeats not in the ARB6 places
    // The top now reads 5, 6, 6, 5, while the ARB6 places need 5 equal to 6 and 7 equal to 8.
    six_wrong[7] = six_wrong[4];
    six_wrong[6] = six_wrong[5];
    std::vector<P3> base_dup = kCube;  // a base coincidence with five distinct points
    // Points 1, 2, 3, 5 and 8 are the distinct ones. A base repeat alone does not make an encoding
    // non-standard: kArb4 has one with four distinct points and is accepted.
    base_dup[3] = base_dup[2];
    base_dup[5] = base_dup[4];
    base_dup[6] = base_dup[4];
    const Case cases[] = {
        {"cube", kCube, 0},
        {"arb4", kArb4, 0},
        {"top point on base point", with(kCube, 4, {0, 0, 0}), 1},
        {"six distinct not ARB6", six_wrong, 1},
        {"base coincidence, five distinct", base_dup, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_arb_internal arb = make_arb(c.pts);
        EXPECT_EQ(rt_arb_nonstandard_encoding(&arb, kTol.dist_sq), c.expect);
    }
}

// Each entry holds the lowest index of an equal point, and a point without an earlier twin maps to
// itself. In kArb4 stored point 4 equals point 1, so eq[3] is 0, and points 5 to 8 all map to
// index 4.
TEST(ArbEncoding, EquivalenceMapPointsAtEarliestEqual) {
    rt_arb_internal arb = make_arb(kArb4);
    int eq[8];
    arb_equiv_map(&arb, eq, kTol.dist_sq);
    const int expect[8] = {0, 1, 2, 0, 4, 4, 4, 4};
    for (int i = 0; i < 8; i++) EXPECT_EQ(eq[i], expect[i]) << i;
}

// ------------------------------------------------------------------------------------------------
// Validation

TEST(ArbValidate, FlagsAndMessages) {
    // A prism over a dart-shaped base: every face is planar, the solid is not convex.
    const std::vector<P3> dart = {{0, 0, 0}, {2, 0, 0}, {0.5, 0.5, 0}, {0, 2, 0},
                                  {0, 0, 1}, {2, 0, 1}, {0.5, 0.5, 1}, {0, 2, 1}};
    // Stored points 3 and 4 exchanged: a crossing base, two bent sides.
    const std::vector<P3> crossed = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // Points 3, 4 and 7, 8 exchanged: planar faces, base and top each crossing themselves.
    const std::vector<P3> bowties = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
    struct Case {
        const char *name;
        std::vector<P3> pts;
        // One bit per finding, as the paired messages show: 1 non-standard encoding, 2
        // non-coplanar faces, 4 concave, 8 twisted. Bits add up, so a crossing base and top give 4
        // | 8 = 12. Eight coincident points also report 8, with a text of their own.
        int flags;
        const char *msgs;
    };
    // A pyramid whose base boundary crosses itself; no two of its faces cross.
    const std::vector<P3> crossed_pyramid = {{0, 0, 0},   {1, 0, 0},   {0, 1, 0},   {1, 1, 0},
                                             {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}, {.5, .5, 1}};
    // A face is named by its stored points. Pulling P8 out bends the three faces that contain it,
    // 5678, 1584 and 4378. In the crossed cube the base stays in z = 0 and 4378 in y = 1, so only
    // 1584 and 2376 bend.
    const Case cases[] = {
        {"pyramid over a crossed base", crossed_pyramid, 8,
         "twisted/self-intersecting ARB face definition\n"},
        {"faces crossing themselves", bowties, 4 | 8,
         "concave ARB volume\ntwisted/self-intersecting ARB face definition\n"},
        {"cube", kCube, 0, ""},
        {"eight coincident", std::vector<P3>(8, P3{0, 0, 0}), 8,
         "invalid ARB vertex equivalence pattern\n"},
        {"P8 pulled out", with(kCube, 7, {-0.1, 1.1, 1.1}), 2,
         "non-coplanar face(s): 5678, 1584, 4378\n"},
        {"P5 on P1", with(kCube, 4, {0, 0, 0}), 1, "non-standard vertex ordering/encoding\n"},
        {"dart prism", dart, 4, "concave ARB volume\n"},
        {"crossed base keeps earlier flags", crossed, 2 | 8,
         "non-coplanar face(s): 1584, 2376\ntwisted/self-intersecting ARB face definition\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_arb_internal arb = make_arb(c.pts);
        const rt_arb_internal before = arb;
        zu_vls msgs = ZU_VLS_EMPTY;
        int flags = -1;
        LogCapture log;
        EXPECT_EQ(rt_arb_validate(&msgs, &arb, &kTol, &flags), c.flags);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(std::string(zu_vls_cstr(&msgs)), c.msgs);
        EXPECT_EQ(memcmp(&before, &arb, sizeof(arb)), 0);
        zu_vls_free(&msgs);
    }
}

// The base follows z = 2y and the top z = 1 - 2y. They meet at y = 0.25, z = 0.5, and from there
// to y = 1 the top runs below the base.
TEST(ArbValidate, FarFacesPushedThroughEachOther) {
    // The top face dips below the base near y = 1: planar faces whose triangles cross.
    const std::vector<P3> pts = {{0, 0, 0}, {1, 0, 0}, {1, 1, 2},  {0, 1, 2},
                                 {0, 0, 1}, {1, 0, 1}, {1, 1, -1}, {0, 1, -1}};
    rt_arb_internal arb = make_arb(pts);
    zu_vls msgs = ZU_VLS_EMPTY;
    int flags = rt_arb_validate(&msgs, &arb, &kTol, nullptr);
    EXPECT_TRUE(flags & RT_ARB_TWISTED);
    std::string text = zu_vls_cstr(&msgs);
    const std::string twisted = "twisted/self-intersecting ARB face definition\n";
    // Without this, a shorter text would make the unsigned subtraction below wrap and substr
    // throw.
    ASSERT_GE(text.size(), twisted.size());
    EXPECT_EQ(text.substr(text.size() - twisted.size()), twisted);
    zu_vls_free(&msgs);
}

TEST(ArbValidate, DefaultToleranceIsHalfAMicron) {
    struct Case {
        const char *name;
        double lift;
        int flags;
    };
    // Raising P8 straight up leaves 1584 in x = 0 and 4378 in y = 1, so the top face alone bends.
    // With no tolerance passed, 0.0004 must be accepted and 0.002 must count as non-coplanar.
    const Case cases[] = {{"within", 0.0004, 0}, {"beyond", 0.002, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_arb_internal arb = make_arb(with(kCube, 7, {0, 1, 1 + c.lift}));
        EXPECT_EQ(rt_arb_validate(nullptr, &arb, nullptr, nullptr), c.flags);
    }
}

TEST(ArbValidate, ConcavityNeedsAPointBeyondAFace) {
    // The dent is at point 3. The plane of the side through points 2 and 3 has point 1 on one side
    // and point 4 on the other, which no face of a convex solid allows.
    const std::vector<P3> dart = {{0, 0, 0}, {2, 0, 0}, {0.5, 0.5, 0}, {0, 2, 0},
                                  {0, 0, 1}, {2, 0, 1}, {0.5, 0.5, 1}, {0, 2, 1}};
    rt_arb_internal cube = make_arb(kCube);
    rt_arb_internal d = make_arb(dart);
    EXPECT_EQ(arb_is_concave(&cube, nullptr), 0);
    EXPECT_EQ(arb_is_concave(&cube, &kTol), 0);
    EXPECT_EQ(arb_is_concave(&d, nullptr), 1);
}

TEST(ArbCheckPoints, CollapsedEdges) {
    struct Case {
        const char *name;
        std::vector<P3> pts;
        // Chooses which edges are checked. The collapsed ridge passes as type 6 because the ridge
        // is not among the edges checked for it, and type 9 is outside the known types, so even
        // eight coincident points return 0.
        int type;
        int expect;
    };
    std::vector<P3> ridge = kArb6;  // ridge ends 5 and 7 on one point: not an edge of the ARB6
    ridge[6] = ridge[7] = ridge[4];
    const Case cases[] = {
        {"cube", kCube, 8, 0},
        {"cube edge 1-2 collapsed", with(kCube, 1, {0, 0, 0}), 8, -1},
        {"cube edge 3-7 collapsed", with(kCube, 6, {1, 1, 0}), 8, -1},
        {"arb6 ridge collapsed", ridge, 6, 0},
        {"arb6 base edge collapsed", with(kArb6, 1, {0, 0, 0}), 6, -1},
        {"arb4", kArb4, 4, 0},
        {"type out of range", std::vector<P3>(8, P3{0, 0, 0}), 9, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_arb_internal arb = make_arb(c.pts);
        EXPECT_EQ(rt_arb_check_points(&arb, c.type, &kTol), c.expect);
    }
}

TEST(ArbFaces, ExportedFaceTableRows) {
    // Row ARB6: base, two quadrilateral sides through the ridge, two end triangles.
    const int16_t arb6[6][4] = {{1, 2, 3, 4}, {2, 3, 6, 5}, {1, 5, 6, 4},
                                {1, 2, 5, 0}, {3, 4, 6, 0}, {0, 0, 0, 0}};
    // Rows are indexed by type minus 4, so 2 is ARB6 and 4 is ARB8. Vertices count from 1 and 0
    // fills the unused places: a triangle ends in one 0 and a face the type lacks is all 0.
    EXPECT_EQ(memcmp(rt_arb_vertices[2], arb6, sizeof(arb6)), 0);
    const int16_t arb8_last[4] = {4, 3, 7, 8};
    EXPECT_EQ(memcmp(rt_arb_vertices[4][5], arb8_last, sizeof(arb8_last)), 0);
}

// ------------------------------------------------------------------------------------------------
// Storage

class ArbStorage : public testing::Test {
  protected:
    void SetUp() override { RT_DB_INTERNAL_INIT(&in_); }
    // Runs after a failed assertion too, so the tests need not free in_ or ext_ themselves. SetUp
    // leaves idb_ptr null, which tells here whether an import filled in_.
    void TearDown() override {
        if (in_.idb_ptr) rt_db_free_internal(&in_);
        zu_free_external(&ext_);
    }
    rt_arb_internal *in_arb() { return static_cast<rt_arb_internal *>(in_.idb_ptr); }
    rt_db_internal in_;
    zu_external ext_ = {ZU_EXTERNAL_MAGIC, 0, nullptr};
};

TEST_F(ArbStorage, V5CubeBytesAndRoundTrip) {
    ArbObject obj(make_arb(kCube));
    ASSERT_EQ(rt_arb_export5(&ext_, &obj.ip, 1.0, nullptr), 0);
    // 8 points of 3 doubles of 8 bytes make 192. Point 1 is the origin and fills bytes 0 to 23
    // with zeros; byte 24 starts x of point 2, whose value 1.0 is 3f f0 and six zero bytes, most
    // significant byte first.
    ASSERT_EQ(ext_.ext_nbytes, 192u);
    for (int i = 0; i < 24; i++) EXPECT_EQ(ext_.ext_buf[i], 0) << i;
    const unsigned char one[8] = {0x3f, 0xf0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(memcmp(ext_.ext_buf + 24, one, 8), 0);

    ASSERT_EQ(rt_arb_import5(&in_, &ext_, nullptr, nullptr), 0);
    EXPECT_EQ(in_.idb_major_type, 1);
    EXPECT_EQ(in_.idb_type, ID_ARB8);
    EXPECT_EQ(in_.idb_functab, &OBJ[ID_ARB8]);
    expect_points(in_arb(), kCube, 0.0);
}

TEST_F(ArbStorage, V5ExportScalesAndImportAppliesMatrix) {
    ArbObject obj(make_arb(kCube));
    ASSERT_EQ(rt_arb_export5(&ext_, &obj.ip, 10.0, nullptr), 0);
    struct Case {
        const char *name;
        // Row by row, with the translation in elements 3, 7 and 11 and the divisor in element 15.
        // Stored (10, 10, 10) goes to (10 + 5, 10 - 1, 10 + 2), or with divisor 4 to 10 / 4 = 2.5
        // on each axis.
        mat_t mat;
        P3 p7;  // where stored point 7 (10, 10, 10 as stored) lands
    };
    const Case cases[] = {
        {"translation", {1, 0, 0, 5, 0, 1, 0, -1, 0, 0, 1, 2, 0, 0, 0, 1}, {15, 9, 12}},
        {"perspective divide", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 4}, {2.5, 2.5, 2.5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        RT_DB_INTERNAL_INIT(&ip);
        ASSERT_EQ(rt_arb_import5(&ip, &ext_, c.mat, nullptr), 0);
        const rt_arb_internal *arb = static_cast<rt_arb_internal *>(ip.idb_ptr);
        EXPECT_DOUBLE_EQ(arb->pt[6][0], c.p7.x);
        EXPECT_DOUBLE_EQ(arb->pt[6][1], c.p7.y);
        EXPECT_DOUBLE_EQ(arb->pt[6][2], c.p7.z);
        rt_db_free_internal(&ip);
    }
}

TEST_F(ArbStorage, V5BodyOfWrongLengthIsRefused) {
    // Empty, one byte short, one byte long and exactly twice the length, so neither a minimum nor
    // a multiple of 192 is enough.
    for (size_t len : {size_t(0), size_t(191), size_t(193), size_t(384)}) {
        SCOPED_TRACE(len);
        // The extra byte keeps data() pointing at real storage when len is 0.
        std::vector<uint8_t> body(len + 1, 0);
        zu_external ep = {ZU_EXTERNAL_MAGIC, len, body.data()};
        LogCapture log;
        EXPECT_EQ(rt_arb_import5(&in_, &ep, nullptr, nullptr), -1);
        EXPECT_EQ(in_.idb_ptr, nullptr);
        EXPECT_NE(log.text().find("rt_arb_import5"), std::string::npos);
    }
}

TEST_F(ArbStorage, V4RecordLayout) {
    std::vector<P3> pts = kCube;
    // Shifting x makes absolute values and offsets differ: point 2 is at x = 11 but must be stored
    // as 1, its distance from point 1 at x = 10.
    for (P3 &p : pts) p.x += 10;
    ArbObject obj(make_arb(pts));
    ASSERT_EQ(rt_arb_export4(&ext_, &obj.ip, 1.0, nullptr), 0);
    ASSERT_EQ(ext_.ext_nbytes, 128u);
    EXPECT_EQ(ext_.ext_buf[0], 'S');
    EXPECT_EQ(ext_.ext_buf[1], 20);
    // The points are 24 floats of 4 bytes in bytes 20 to 115, and the six read here are points 1
    // and 2. The 12 bytes after them, up to 128, must be zero.
    float f[6];
    memcpy(f, ext_.ext_buf + 20, sizeof(f));
    EXPECT_EQ(f[0], 10.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 0.0f);
    EXPECT_EQ(f[3], 1.0f);  // point 2 as its offset from point 1, at byte 32
    EXPECT_EQ(f[4], 0.0f);
    EXPECT_EQ(f[5], 0.0f);
    for (int i = 116; i < 128; i++) EXPECT_EQ(ext_.ext_buf[i], 0) << i;

    ASSERT_EQ(rt_arb_import4(&in_, &ext_, nullptr, nullptr), 0);
    expect_points(in_arb(), pts, 1e-6);
}

TEST_F(ArbStorage, V4RecordsRefused) {
    struct Case {
        const char *name;
        size_t len;
        unsigned char id;
        const char *log;
    };
    const Case cases[] = {
        {"not a solid", 128, 'A', "rt_arb_import4: defective record, id=x41\n"},
        {"short record", 100, 'S', nullptr},
        {"empty", 0, 'S', nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is 128 bytes in each case and only the declared length varies, so the import
        // must judge by ext_nbytes.
        std::vector<uint8_t> rec(128, 0);
        rec[0] = c.id;
        zu_external ep = {ZU_EXTERNAL_MAGIC, c.len, rec.data()};
        LogCapture log;
        EXPECT_EQ(rt_arb_import4(&in_, &ep, nullptr, nullptr), -1);
        EXPECT_EQ(in_.idb_ptr, nullptr);
        if (c.log)
            EXPECT_EQ(log.text(), c.log);
        else
            EXPECT_NE(log.text().find("rt_arb_import4"), std::string::npos);
    }
}

TEST_F(ArbStorage, ExportOfAnotherKindWritesNothing) {
    ArbObject obj(make_arb(kCube));
    obj.ip.idb_type = ID_ARBN;
    EXPECT_EQ(rt_arb_export5(&ext_, &obj.ip, 1.0, nullptr), -1);
    EXPECT_EQ(rt_arb_export4(&ext_, &obj.ip, 1.0, nullptr), -1);
    EXPECT_EQ(ext_.ext_buf, nullptr);
    // Restored before obj goes out of scope, so that its destructor frees the record as the kind
    // it is.
    obj.ip.idb_type = ID_ARB8;
}

TEST(ArbMat, TransformsInPlaceAndIgnoresNulls) {
    ArbObject obj(make_arb(kCube));
    const mat_t scale2 = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // A null output or a null matrix returns 0 and leaves the points alone. The last call passes
    // one record as both input and output, which scales it in place.
    EXPECT_EQ(rt_arb_mat(nullptr, scale2, &obj.ip), 0);
    EXPECT_EQ(rt_arb_mat(&obj.ip, nullptr, &obj.ip), 0);
    expect_points(obj.arb(), kCube, 0.0);
    EXPECT_EQ(rt_arb_mat(&obj.ip, scale2, &obj.ip), 0);
    std::vector<P3> twice = kCube;
    for (P3 &p : twice) p = {2 * p.x, 2 * p.y, 2 * p.z};
    expect_points(obj.arb(), twice, 0.0);
}

TEST(ArbParse, AdjustSetsOneStoredPoint) {
    ArbObject obj(make_arb(kCube));
    zu_vls log = ZU_VLS_EMPTY;
    // The name counts from 1, so V3 is pt[2], and its three coordinates come in a single argument.
    // Point 4 is read afterwards to see that the neighbour kept its x.
    const char *argv[] = {"V3", "2 3 4"};
    EXPECT_EQ(rt_generic_adjust(&log, &obj.ip, 2, argv), 0);
    EXPECT_EQ(obj.arb()->pt[2][0], 2.0);
    EXPECT_EQ(obj.arb()->pt[2][1], 3.0);
    EXPECT_EQ(obj.arb()->pt[2][2], 4.0);
    EXPECT_EQ(obj.arb()->pt[3][0], 0.0);
    zu_vls_free(&log);
}

// ------------------------------------------------------------------------------------------------
// Description and wireframe

TEST(ArbDescribe, TextOfEachType) {
    struct Case {
        const char *name;
        std::vector<P3> pts;
        int verbose;
        double mm2local;
        const char *text;
    };
    // The ARB6 case puts 1e-9 and -1e-9 on two coordinates that must both print as plain 0,
    // without a minus sign. Its sixth line comes from stored point 7, as stored point 6 repeats
    // point 5. Unrecognised points are titled ARB8 and list point 1 only, or all eight when
    // verbose.
    const Case cases[] = {
        {"arb6, vertex 6 from stored point 7", with(with(kArb6, 0, {1e-9, 0, 0}), 3, {0, 1, -1e-9}),
         0, 1.0,
         "ARB6\n\t1 (0, 0, 0)\n\t2 (1, 0, 0)\n\t3 (1, 1, 0)\n\t4 (0, 1, 0)\n\t5 (0.5, 0, 1)\n"
         "\t6 (0.5, 1, 1)\n"},
        {"arb4, vertex 4 from stored point 5", kArb4, 0, 10.0,
         "ARB4\n\t1 (0, 0, 0)\n\t2 (10, 0, 0)\n\t3 (0, 10, 0)\n\t4 (0, 0, 10)\n"},
        {"not recognised", std::vector<P3>(8, P3{1.5, 2, 3}), 0, 1.0, "ARB8\n\t1 (1.5, 2, 3)\n"},
        {"not recognised, verbose", std::vector<P3>(8, P3{1, 2, 3}), 1, 1.0,
         "ARB8\n\t1 (1, 2, 3)\n\t2 (1, 2, 3)\n\t3 (1, 2, 3)\n\t4 (1, 2, 3)\n\t5 (1, 2, 3)\n"
         "\t6 (1, 2, 3)\n\t7 (1, 2, 3)\n\t8 (1, 2, 3)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ArbObject obj(make_arb(c.pts));
        zu_vls str = ZU_VLS_EMPTY;
        LogCapture log;
        EXPECT_EQ(rt_arb_describe(&str, &obj.ip, c.verbose, c.mm2local), 0);
        EXPECT_EQ(std::string(zu_vls_cstr(&str)), c.text);
        zu_vls_free(&str);
    }
}

TEST(ArbPlot, FourPolylinesOverTheTwelveEdges) {
    ArbObject obj(make_arb(kCube));
    zu_list head;
    ZU_LIST_INIT(&head);
    ASSERT_EQ(rt_arb_plot(&head, &obj.ip, nullptr, nullptr, nullptr), 0);
    std::vector<int> cmds;
    std::vector<int> stored;  // which cube corner each command goes to (by coordinates)
    for (zu_list *l = head.forw; l != &head; l = l->forw) {
        auto *vp = reinterpret_cast<zv_vlist *>(l);
        for (size_t k = 0; k < vp->nused; k++) {
            cmds.push_back(vp->cmd[k]);
            const fastf_t *p = vp->pt[k];
            // Corners are compared exactly, which works for 0 and 1. A point that is no corner
            // adds nothing and so makes the sequence differ.
            for (int i = 0; i < 8; i++)
                if (p[0] == kCube[i].x && p[1] == kCube[i].y && p[2] == kCube[i].z)
                    stored.push_back(i + 1);
        }
    }
    // Four runs of four: 1-2-3-4, 5-1-4-8, 6-5-8-7 and 2-6-7-3. Each run is one move and three
    // draws, so 4 * 3 = 12 segments, and no edge is drawn twice.
    const std::vector<int> expect_stored = {1, 2, 3, 4, 5, 1, 4, 8, 6, 5, 8, 7, 2, 6, 7, 3};
    EXPECT_EQ(stored, expect_stored);
    ASSERT_EQ(cmds.size(), 16u);
    for (size_t k = 0; k < cmds.size(); k++)
        EXPECT_EQ(cmds[k], k % 4 == 0 ? ZV_VLIST_LINE_MOVE : ZV_VLIST_LINE_DRAW) << k;
    zv_vlist_cleanup(&head);
}

TEST(ArbTable, DispatchersReachTheArbRow) {
    ArbObject obj(make_arb(kCube));
    zu_external ext = {ZU_EXTERNAL_MAGIC, 0, nullptr};
    ASSERT_EQ(rt_obj_export(&ext, &obj.ip, 1.0, nullptr), 0);
    EXPECT_EQ(ext.ext_nbytes, 192u);

    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    // The dispatcher picks the import function by idb_type, so it must be set before the call.
    ip.idb_type = ID_ARB8;
    ASSERT_EQ(rt_obj_import(&ip, &ext, nullptr, nullptr), 0);
    expect_points(static_cast<rt_arb_internal *>(ip.idb_ptr), kCube, 0.0);

    zu_vls text = ZU_VLS_EMPTY;
    EXPECT_EQ(rt_obj_describe(&text, &ip, 0, 1.0), 0);
    EXPECT_EQ(std::string(zu_vls_cstr(&text)).substr(0, 5), "ARB8\n");
    zu_vls_free(&text);
    rt_db_free_internal(&ip);
    EXPECT_EQ(ip.idb_ptr, nullptr);
    zu_free_external(&ext);
}

TEST_F(ArbStorage, V4FlippedDatabaseReversesEachFloat) {
    std::vector<P3> pts = kCube;
    for (P3 &p : pts) p.x += 10;
    ArbObject obj(make_arb(pts));
    ASSERT_EQ(rt_arb_export4(&ext_, &obj.ip, 1.0, nullptr), 0);
    // Swaps byte 0 with 3 and 1 with 2 in each of the 24 floats; the 20 bytes before them and the
    // tail stay as exported.
    for (size_t off = 20; off < 116; off += 4) {
        std::swap(ext_.ext_buf[off], ext_.ext_buf[off + 3]);
        std::swap(ext_.ext_buf[off + 1], ext_.ext_buf[off + 2]);
    }
    db_i_internal internal = {};
    internal.magic = DBI_MAGIC;
    // The negative version marks the database as byte-swapped, which makes the import reverse each
    // float again.
    internal.dbi_version = -4;
    db_i dbi = {};
    dbi.magic = DBI_MAGIC;
    dbi.i = &internal;
    ASSERT_EQ(rt_arb_import4(&in_, &ext_, nullptr, &dbi), 0);
    expect_points(in_arb(), pts, 1e-6);
}

TEST(ArbFullPath, TypeTextNamesTheArbClass) {
    struct Case {
        const char *name;
        std::vector<P3> pts;
        // Points that fit no type give an empty name between the brackets, not an error.
        const char *text;
    };
    const Case cases[] = {
        {"cube", kCube, "/cube(arb8)"},
        {"wedge", kArb6, "/wedge(arb6)"},
        {"tet", kArb4, "/tet(arb4)"},
        {"junk", std::vector<P3>(8, P3{0, 0, 0}), "/junk()"},
    };
    db_i *dbip = db_create_inmem();
    ASSERT_NE(dbip, nullptr);
    rt_wdb *wdbp = wdb_dbopen(dbip, RT_WDB_TYPE_DB_INMEM);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Allocated on the heap because the record is handed over to wdb_export; the test does not
        // free it afterwards.
        auto *arb = static_cast<rt_arb_internal *>(zu_malloc(sizeof(rt_arb_internal), "test arb"));
        *arb = make_arb(c.pts);
        ASSERT_EQ(wdb_export(wdbp, c.name, arb, ID_ARB8, 1.0), 0);
        db_full_path p;
        db_full_path_init(&p);
        db_add_node_to_full_path(&p, db_lookup(dbip, c.name, 0));
        zu_vls v = ZU_VLS_EMPTY;
        LogCapture log;
        db_fullpath_to_vls(&v, &p, dbip, DB_FP_SHOW_TYPE);
        EXPECT_EQ(std::string(zu_vls_cstr(&v)), c.text);
        zu_vls_free(&v);
        db_free_full_path(&p);
    }
    db_close(dbip);
}

}  // namespace
