// BoT ray tracing: preparation (face checks, the hierarchy, box and radii), intersection in the
// surface, plate and solid modes, normals, and the hand-over of a concave ARB8.

#include <errno.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <tracer/application.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <zu/bitv.h>
#include <zu/malloc.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define BOT_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BOT_TEST_UNDER_ASAN 1
#endif
#endif

#ifdef BOT_TEST_UNDER_ASAN
// The sanitizer's count of the heap's bytes in use (its runtime has it; not every compiler
// installs the header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

#include "../../../libzu/tests/log_capture.h"
#include "../../prim/bot/bot_private.h"
#include "shot_fixture.h"

namespace {

constexpr double kTol = 0.0005;

// A BoT object built from vertex and face lists, released on destruction.
struct BotObject {
    rt_db_internal ip;
    rt_bot_internal *bot;

    BotObject(const std::vector<double> &verts, const std::vector<int> &faces, int mode,
              int orient) {
        RT_DB_INTERNAL_INIT(&ip);
        bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "test bot"));
        bot->magic = RT_BOT_INTERNAL_MAGIC;
        bot->bot_mode = (unsigned char)mode;
        bot->orientation = (unsigned char)orient;
        bot->num_vertices = verts.size() / 3;
        bot->num_faces = faces.size() / 3;
        bot->vertices = static_cast<double *>(zu_malloc(verts.size() * 8, "BOT vertices"));
        memcpy(bot->vertices, verts.data(), verts.size() * 8);
        bot->faces = static_cast<int *>(zu_malloc(faces.size() * 4, "BOT faces"));
        memcpy(bot->faces, faces.data(), faces.size() * 4);
        if (mode == RT_BOT_PLATE || mode == RT_BOT_PLATE_NOCOS) {
            bot->thickness = static_cast<double *>(zu_calloc(bot->num_faces, 8, "BOT thickness"));
            bot->face_mode = zu_bitv_new(bot->num_faces);
        }
        ip.idb_major_type = 1;
        ip.idb_type = ID_BOT;
        ip.idb_functab = &OBJ[ID_BOT];
        ip.idb_ptr = bot;
    }
    ~BotObject() {
        if (ip.idb_ptr) rt_db_free_internal(&ip);
    }
    BotObject(const BotObject &) = delete;
    BotObject &operator=(const BotObject &) = delete;
};

// The unit cube, two triangles per side, wound counter-clockwise from outside. Every side is split
// along the diagonal through the corner nearest the origin's side of x = y (or the matching one).
const std::vector<double> kCubeVerts = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0,
                                        0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1};
const std::vector<int> kCubeFaces = {
    0, 3, 2, 0, 2, 1,  // z = 0
    4, 5, 6, 4, 6, 7,  // z = 1
    0, 1, 5, 0, 5, 4,  // y = 0
    3, 7, 6, 3, 6, 2,  // y = 1
    0, 4, 7, 0, 7, 3,  // x = 0
    1, 2, 6, 1, 6, 5,  // x = 1
};

std::vector<int> reversed_winding(std::vector<int> faces) {
    for (size_t i = 0; i < faces.size(); i += 3) std::swap(faces[i + 1], faces[i + 2]);
    return faces;
}

// One segment with its hits, normals completed through the norm slot.
struct FullSeg {
    hit in, out;
};

// Shoots pt + t dir at the solid; the segments (returned to the resource) and the shot's result.
std::vector<FullSeg> shoot_full(ShotRig &rig, soltab *stp, const point_t pt, const vect_t dir,
                                int *ret) {
    seg head;
    memset(&head, 0, sizeof(head));
    ZU_LIST_INIT(&head.l);
    xray *rp = rig.ray(pt, dir);
    *ret = rt_obj_shot(stp, rp, &rig.ap, &head);
    std::vector<FullSeg> out;
    while (!ZU_LIST_IS_EMPTY(&head.l)) {
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        rt_obj_norm(&sp->seg_in, stp, rp);
        rt_obj_norm(&sp->seg_out, stp, rp);
        out.push_back({sp->seg_in, sp->seg_out});
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, &rig.res);
    }
    return out;
}

void expect_vec(const fastf_t *got, const fastf_t *want, const char *what) {
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " [" << i << "]";
}

TEST(BotShot, ClosedCubeAlongEachAxis) {
    struct Case {
        const char *name;
        int orient;
        bool reverse;  // faces wound inward
        int keep;      // the application's keep-stored-normals option
        point_t pt;
        vect_t dir;
        double in, out;
        vect_t in_n, out_n;
    };
    const Case cases[] = {
        {"ccw +x", RT_BOT_CCW, false, 0, {-2, 0.3, 0.6}, {1, 0, 0}, 2, 3, {-1, 0, 0}, {1, 0, 0}},
        {"ccw -x", RT_BOT_CCW, false, 0, {4, 0.3, 0.6}, {-1, 0, 0}, 3, 4, {1, 0, 0}, {-1, 0, 0}},
        {"ccw +y", RT_BOT_CCW, false, 0, {0.7, -1, 0.2}, {0, 1, 0}, 1, 2, {0, -1, 0}, {0, 1, 0}},
        {"ccw -y", RT_BOT_CCW, false, 0, {0.7, 3, 0.2}, {0, -1, 0}, 2, 3, {0, 1, 0}, {0, -1, 0}},
        {"ccw +z", RT_BOT_CCW, false, 0, {0.6, 0.3, -5}, {0, 0, 1}, 5, 6, {0, 0, -1}, {0, 0, 1}},
        {"ccw -z", RT_BOT_CCW, false, 0, {0.6, 0.3, 5}, {0, 0, -1}, 4, 5, {0, 0, 1}, {0, 0, -1}},
        {"cw +x", RT_BOT_CW, true, 0, {-2, 0.3, 0.6}, {1, 0, 0}, 2, 3, {-1, 0, 0}, {1, 0, 0}},
        {"cw -z", RT_BOT_CW, true, 0, {0.6, 0.3, 5}, {0, 0, -1}, 4, 5, {0, 0, 1}, {0, 0, -1}},
        {"unoriented +y",
         RT_BOT_UNORIENTED,
         false,
         0,
         {0.7, -1, 0.2},
         {0, 1, 0},
         1,
         2,
         {0, -1, 0},
         {0, 1, 0}},
        // Inward-wound faces: normals are turned to face the ray unless stored ones are kept.
        {"unoriented inward",
         RT_BOT_UNORIENTED,
         true,
         0,
         {-2, 0.3, 0.6},
         {1, 0, 0},
         2,
         3,
         {-1, 0, 0},
         {1, 0, 0}},
        {"unoriented inward kept",
         RT_BOT_UNORIENTED,
         true,
         1,
         {-2, 0.3, 0.6},
         {1, 0, 0},
         2,
         3,
         {1, 0, 0},
         {-1, 0, 0}},
        // On the shared diagonals of the top and bottom: two entries and two exits at one
        // distance each still make one segment.
        {"ccw diagonal",
         RT_BOT_CCW,
         false,
         0,
         {0.3, 0.3, 5},
         {0, 0, -1},
         4,
         5,
         {0, 0, 1},
         {0, 0, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BotObject obj(kCubeVerts, c.reverse ? reversed_winding(kCubeFaces) : kCubeFaces,
                      RT_BOT_SOLID, c.orient);
        ShotRig rig;
        rig.ap.a_bot_reverse_normal_disabled = c.keep;
        HandSolid s(ID_BOT, "cube", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        int ret = 0;
        auto segs = shoot_full(rig, &s.st, c.pt, c.dir, &ret);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(ret, 2);
        EXPECT_NEAR(segs[0].in.hit_dist, c.in, kTol);
        EXPECT_NEAR(segs[0].out.hit_dist, c.out, kTol);
        expect_vec(segs[0].in.hit_normal, c.in_n, "in normal");
        expect_vec(segs[0].out.hit_normal, c.out_n, "out normal");
        point_t want_pt;
        VJOIN1(want_pt, c.pt, c.in, c.dir);
        expect_vec(segs[0].in.hit_point, want_pt, "in point");
    }
}

TEST(BotShot, OrientedRunsAtCornersCollapse) {
    // Through two opposite corners: six entries at one distance and six exits at another, each
    // run reduced to one hit. Along an edge: the two faces meeting there give runs of two.
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        double in, out;
    };
    const double r3 = sqrt(3.0);
    const Case cases[] = {
        {"corner to corner", {-1, -1, -1}, {1, 1, 1}, r3, 2 * r3},
        {"across two edges", {-1, -1, 0.5}, {1, 1, 0}, sqrt(2.0), 2 * sqrt(2.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BotObject obj(kCubeVerts, kCubeFaces, RT_BOT_SOLID, RT_BOT_CCW);
        ShotRig rig;
        HandSolid s(ID_BOT, "cube", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        int ret = 0;
        auto segs = shoot_full(rig, &s.st, c.pt, c.dir, &ret);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(ret, 2);
        EXPECT_NEAR(segs[0].in.hit_dist, c.in, kTol);
        EXPECT_NEAR(segs[0].out.hit_dist, c.out, kTol);
        EXPECT_LT(VDOT(segs[0].in.hit_normal, rig.ap.a_ray.r_dir), 0.0);
        EXPECT_GT(VDOT(segs[0].out.hit_normal, rig.ap.a_ray.r_dir), 0.0);
    }
}

TEST(BotShot, MissesAndNullArguments) {
    BotObject obj(kCubeVerts, kCubeFaces, RT_BOT_SOLID, RT_BOT_CCW);
    ShotRig rig;
    HandSolid s(ID_BOT, "cube", &rig.rti);
    ASSERT_EQ(s.prep(&obj.ip), 0);
    int ret = -1;
    const point_t pt = {-2, 3, 0.5};
    const vect_t dir = {1, 0, 0};
    EXPECT_TRUE(shoot_full(rig, &s.st, pt, dir, &ret).empty());
    EXPECT_EQ(ret, 0);
    // Pointing away from the cube: the cube lies behind the start, at negative distances.
    const point_t behind = {-2, 0.5, 0.5};
    const vect_t away = {-1, 0, 0};
    const auto back = shoot_full(rig, &s.st, behind, away, &ret);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0].in.hit_dist, -3.0, 1e-9);
    EXPECT_NEAR(back[0].out.hit_dist, -2.0, 1e-9);

    seg head;
    ZU_LIST_INIT(&head.l);
    xray *rp = rig.ray(behind, dir);
    EXPECT_EQ(rt_bot_shot(nullptr, rp, &rig.ap, &head), 0);
    EXPECT_EQ(rt_bot_shot(&s.st, rp, nullptr, &head), 0);
    EXPECT_EQ(rt_bot_shot(&s.st, rp, &rig.ap, nullptr), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&head.l));

    // A ray record without its magic number is fatal.
    xray bad = *rp;
    bad.magic = 0x12345678;
    EXPECT_EXIT(rt_bot_shot(&s.st, &bad, &rig.ap, &head), testing::ExitedWithCode(12),
                "struct xray");
}

TEST(BotShot, PlateThicknessByObliquityAndFaceMode) {
    // One large triangle in z = 0, thickness 2, hit 60 degrees from its normal.
    const std::vector<double> verts = {-10, -10, 0, 10, -10, 0, 0, 10, 0};
    const double s60 = sqrt(3.0) / 2.0;
    const point_t pt = {-s60 * 4, 0, 2};  // the hit is at the origin, 4 along the ray
    const vect_t dir = {s60, 0, -0.5};
    struct Case {
        const char *name;
        int mode;
        bool append;
        double in, out;
    };
    const Case cases[] = {
        {"obliquity, centre", RT_BOT_PLATE, false, 2, 6},
        {"obliquity, append", RT_BOT_PLATE, true, 4, 8},
        {"no obliquity, centre", RT_BOT_PLATE_NOCOS, false, 3, 5},
        {"no obliquity, append", RT_BOT_PLATE_NOCOS, true, 4, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BotObject obj(verts, {0, 1, 2}, c.mode, RT_BOT_UNORIENTED);
        obj.bot->thickness[0] = 2.0;
        if (c.append) zu_bitv_set(obj.bot->face_mode, 0);
        ShotRig rig;
        HandSolid s(ID_BOT, "plate", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        int ret = 0;
        auto segs = shoot_full(rig, &s.st, pt, dir, &ret);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(ret, 2);
        EXPECT_NEAR(segs[0].in.hit_dist, c.in, kTol);
        EXPECT_NEAR(segs[0].out.hit_dist, c.out, kTol);
        EXPECT_EQ(segs[0].in.hit_surfno, 0);
        // In against the ray, out along it.
        EXPECT_LT(VDOT(segs[0].in.hit_normal, rig.ap.a_ray.r_dir), 0.0);
        EXPECT_GT(VDOT(segs[0].out.hit_normal, rig.ap.a_ray.r_dir), 0.0);
    }
}

TEST(BotShot, UnorientedNearDuplicatesAndSingleHits) {
    const vect_t down = {0, 0, -1};
    const point_t pt = {0.2, 0.2, 5};
    {
        SCOPED_TRACE("three hits within the tolerance give nothing");
        const std::vector<double> verts = {0, 0, 0,      1, 0, 0,      0, 1, 0,
                                           0, 0, 0.0001, 1, 0, 0.0001, 0, 1, 0.0001,
                                           0, 0, 0.0002, 1, 0, 0.0002, 0, 1, 0.0002};
        BotObject obj(verts, {0, 1, 2, 3, 4, 5, 6, 7, 8}, RT_BOT_SOLID, RT_BOT_UNORIENTED);
        ShotRig rig;
        HandSolid s(ID_BOT, "layers", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        int ret = -1;
        EXPECT_TRUE(shoot_full(rig, &s.st, pt, down, &ret).empty());
        EXPECT_EQ(ret, 0);
    }
    {
        SCOPED_TRACE("a single hit gives one zero-length segment");
        BotObject obj({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, RT_BOT_SOLID, RT_BOT_UNORIENTED);
        ShotRig rig;
        HandSolid s(ID_BOT, "sheet", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        int ret = -1;
        auto segs = shoot_full(rig, &s.st, pt, down, &ret);
        EXPECT_EQ(ret, 1);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].in.hit_dist, 5.0, kTol);
        EXPECT_EQ(segs[0].in.hit_dist, segs[0].out.hit_dist);
    }
    {
        SCOPED_TRACE("surface mode: every hit a zero-length segment");
        BotObject obj({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 1, 2, 3, 4, 5},
                      RT_BOT_SURFACE, RT_BOT_UNORIENTED);
        ShotRig rig;
        HandSolid s(ID_BOT, "sheets", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        int ret = -1;
        auto segs = shoot_full(rig, &s.st, pt, down, &ret);
        EXPECT_EQ(ret, 4);
        ASSERT_EQ(segs.size(), 2u);
        EXPECT_NEAR(segs[0].in.hit_dist, 4.0, kTol);
        EXPECT_NEAR(segs[1].in.hit_dist, 5.0, kTol);
        EXPECT_EQ(segs[0].in.hit_surfno, 1);
        EXPECT_EQ(segs[1].out.hit_surfno, 0);
    }
}

TEST(BotShot, CornerNormalsBlendOnlyWhenBothFlagsAreSet) {
    const double r = sqrt(0.5);
    struct Case {
        const char *name;
        unsigned char flags;
        bool blended;
    };
    const Case cases[] = {
        {"both flags", RT_BOT_HAS_SURFACE_NORMALS | RT_BOT_USE_NORMALS, true},
        {"has normals only", RT_BOT_HAS_SURFACE_NORMALS, false},
        {"use normals only", RT_BOT_USE_NORMALS, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BotObject obj({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, RT_BOT_SURFACE, RT_BOT_CCW);
        rt_bot_internal *bot = obj.bot;
        bot->bot_flags = c.flags;
        bot->num_normals = 3;
        const double normals[9] = {0, 0, 1, r, 0, r, 0, r, r};
        bot->normals = static_cast<double *>(zu_malloc(sizeof(normals), "BOT normals"));
        memcpy(bot->normals, normals, sizeof(normals));
        bot->num_face_normals = 1;
        bot->face_normals = static_cast<int *>(zu_malloc(3 * sizeof(int), "BOT face normals"));
        for (int i = 0; i < 3; i++) bot->face_normals[i] = i;
        ShotRig rig;
        HandSolid s(ID_BOT, "smooth", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        const point_t pt = {0.25, 0.25, 3};
        const vect_t down = {0, 0, -1};
        int ret = 0;
        auto segs = shoot_full(rig, &s.st, pt, down, &ret);
        ASSERT_EQ(segs.size(), 1u);
        vect_t want = {0, 0, 1};
        if (c.blended) {
            // Weights 0.5, 0.25, 0.25 of the corners A, B, C.
            VSET(want, 0.25 * r, 0.25 * r, 0.5 + 0.5 * r);
            VUNITIZE(want);
        }
        expect_vec(segs[0].in.hit_normal, want, "normal");
        curvature cv;
        rt_obj_curve(&cv, &segs[0].in, &s.st);
        EXPECT_EQ(cv.c1, 0.0);
        EXPECT_EQ(cv.c2, 0.0);
        EXPECT_NEAR(VDOT(cv.pdir, segs[0].in.hit_normal), 0.0, 1e-12);
        EXPECT_NEAR(MAGNITUDE(cv.pdir), 1.0, 1e-12);
    }
}

// Independent ray-triangle test: distances of every crossing with t > 0.
std::vector<double> brute_force(const std::vector<double> &v, const std::vector<int> &f,
                                const point_t p, const vect_t d) {
    std::vector<double> out;
    for (size_t i = 0; i < f.size(); i += 3) {
        const double *a = &v[3 * f[i]], *b = &v[3 * f[i + 1]], *c = &v[3 * f[i + 2]];
        vect_t e1, e2, pv, tv, qv;
        VSUB2(e1, b, a);
        VSUB2(e2, c, a);
        VCROSS(pv, d, e2);
        const double det = VDOT(e1, pv);
        if (fabs(det) < 1e-14) continue;
        VSUB2(tv, p, a);
        const double u = VDOT(tv, pv) / det;
        if (u < 0 || u > 1) continue;
        VCROSS(qv, tv, e1);
        const double w = VDOT(d, qv) / det;
        if (w < 0 || u + w > 1) continue;
        const double t = VDOT(e2, qv) / det;
        if (t > 0) out.push_back(t);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(BotShot, RandomRaysAgreeWithBruteForce) {
    // A soup of small triangles in a 10 mm box, shot from outside the box.
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> box(0.0, 10.0), jitter(-0.8, 0.8), unit(-1.0, 1.0);
    std::vector<double> verts;
    std::vector<int> faces;
    for (int i = 0; i < 3000; i++) {
        const double c[3] = {box(rng), box(rng), box(rng)};
        for (int k = 0; k < 3; k++) {
            for (int a = 0; a < 3; a++) verts.push_back(c[a] + jitter(rng));
            faces.push_back(3 * i + k);
        }
    }
    const char *thresholds[] = {nullptr, "1", "100000"};
    for (const char *mintie : thresholds) {
        SCOPED_TRACE(mintie ? mintie : "default leaf threshold");
        if (mintie)
            setenv("LIBTRACER_BOT_MINTIE", mintie, 1);
        else
            unsetenv("LIBTRACER_BOT_MINTIE");
        BotObject obj(verts, faces, RT_BOT_SURFACE, RT_BOT_UNORIENTED);
        ShotRig rig;
        HandSolid s(ID_BOT, "soup", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        unsetenv("LIBTRACER_BOT_MINTIE");
        size_t total = 0;
        for (int r = 0; r < 300; r++) {
            vect_t from = {unit(rng), unit(rng), unit(rng)};
            VUNITIZE(from);
            point_t pt, target = {box(rng), box(rng), box(rng)};
            VJOIN1(pt, target, 30.0, from);
            vect_t dir;
            VSUB2(dir, target, pt);
            VUNITIZE(dir);
            int ret = 0;
            auto got = rig.shoot(&s.st, pt, dir, &ret);
            const auto want = brute_force(verts, faces, pt, dir);
            ASSERT_EQ(got.size(), want.size()) << "ray " << r;
            EXPECT_EQ(ret, (int)(2 * want.size()));
            for (size_t i = 0; i < want.size(); i++) {
                EXPECT_NEAR(got[i].in, want[i], 1e-9);
                EXPECT_EQ(got[i].in, got[i].out);
            }
            total += want.size();
        }
        EXPECT_GT(total, 300u);  // the rays do cross the soup
    }
}

// The hits of a surface-mode shot as the prepared flat hierarchy gives them: its nodes walked
// depth first, first child first, each box tested against the whole line from the traversal
// origin, every triangle of a leaf met tested, then sorted by distance with equal distances in
// reverse order of discovery.
struct FlatHit {
    double dist, vx, vy, vz;
    int surf;
};
std::vector<FlatHit> flat_walk(const soltab *stp, const xray *rp) {
    const auto *part = static_cast<const bot_specific *>(stp->st_specific)->tie;
    const double *P = rp->r_pt, *D = rp->r_dir;
    const double t0 = rp->r_min < 0.0 ? rp->r_min : 0.0;
    double o[3], inv[3];
    for (int a = 0; a < 3; a++) {
        o[a] = P[a] + t0 * D[a];
        inv[a] = 1.0 / (D[a] + copysign(1.0e-73, D[a]));
    }
    auto meets = [&](const bvh_flat_node *n) {
        double tn = -INFINITY, tf = INFINITY;
        for (int a = 0; a < 3; a++) {
            const double lo = (n->bounds[a] - o[a]) * inv[a];
            const double hi = (n->bounds[a + 3] - o[a]) * inv[a];
            tn = std::max(tn, inv[a] >= 0.0 ? lo : hi);
            tf = std::min(tf, inv[a] >= 0.0 ? hi : lo);
        }
        return tn <= tf;
    };
    std::vector<FlatHit> hits;
    std::vector<const bvh_flat_node *> stack = {part->nodes};
    while (!stack.empty()) {
        const bvh_flat_node *n = stack.back();
        stack.pop_back();
        if (!meets(n)) continue;
        if (n->n_primitives == 0) {
            stack.push_back(n->data.other_child);
            stack.push_back(n + 1);
            continue;
        }
        for (uint64_t k = 0; k < n->n_primitives; k++) {
            const bot_triangle *t = &part->tris[n->data.first_prim_offset + k];
            vect_t W, Q, X;
            VSCALE(W, t->face_norm, t->face_norm_scalar);
            const double dn = VDOT(W, D), adn = fabs(dn);
            if (adn < 1.0e-9) continue;
            VSUB2(Q, t->A, P);
            VCROSS(X, Q, D);
            const double alpha = dn < 0.0 ? -VDOT(t->AC, X) : VDOT(t->AC, X);
            const double beta = dn > 0.0 ? -VDOT(t->AB, X) : VDOT(t->AB, X);
            if (alpha + beta > adn || alpha < 0.0 || beta < 0.0) continue;
            hits.push_back(
                {VDOT(Q, W) / dn, VDOT(t->face_norm, D), alpha / adn, beta / adn, (int)t->face_id});
        }
    }
    for (size_t i = 1; i < hits.size(); i++)
        for (size_t j = i; j > 0 && hits[j - 1].dist >= hits[j].dist; j--)
            std::swap(hits[j - 1], hits[j]);
    return hits;
}

// Appends the faces of an n by n grid of squares, each split into two triangles, over the (n + 1)
// by (n + 1) vertices from `base` on, row by row.
void add_grid_faces(std::vector<int> *faces, int base, int n) {
    for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) {
            const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 2, d = a + n + 1;
            faces->insert(faces->end(), {a, b, c, a, c, d});
        }
}

// Two stacked grids of n by n unit squares, each square split into two triangles: rays aimed at
// grid vertices and edges meet several triangles at one distance, and rays that graze the grid
// planes meet boxes only just.
void expect_grids_follow_the_flat_hierarchy(int n) {
    std::vector<double> verts;
    std::vector<int> faces;
    for (int layer = 0; layer < 2; layer++) {
        const int base = (int)verts.size() / 3;
        for (int j = 0; j <= n; j++)
            for (int i = 0; i <= n; i++)
                verts.insert(verts.end(), {(double)i + 0.5 * layer, (double)j, 3.0 * layer});
        add_grid_faces(&faces, base, n);
    }
    // A far triangle stretches the centroid box, so that the grids share one cell of the coarse
    // code bits: with a high leaf threshold they form a single large leaf.
    const int far = (int)verts.size() / 3;
    verts.insert(verts.end(), {5000, 5000, 1, 5001, 5000, 1, 5000, 5001, 1});
    faces.insert(faces.end(), {far, far + 1, far + 2});
    std::mt19937 rng(77);
    std::uniform_int_distribution<int> cell(0, n);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), coord(0.0, (double)n);
    const char *thresholds[] = {nullptr, "1", "3", "100000"};
    // Both walks: the processor's best (AVX2 where present) and the baseline instructions.
    for (const bool baseline : {false, true})
        for (const char *mintie : thresholds) {
            SCOPED_TRACE(mintie ? mintie : "default leaf threshold");
            SCOPED_TRACE(baseline ? "baseline walk" : "best walk");
            bot_shot_keep_to_baseline(baseline);
            if (mintie)
                setenv("LIBTRACER_BOT_MINTIE", mintie, 1);
            else
                unsetenv("LIBTRACER_BOT_MINTIE");
            BotObject obj(verts, faces, RT_BOT_SURFACE, RT_BOT_CCW);
            ShotRig rig;
            HandSolid s(ID_BOT, "grids", &rig.rti);
            ASSERT_EQ(s.prep(&obj.ip), 0);
            unsetenv("LIBTRACER_BOT_MINTIE");
            size_t ties = 0, total = 0;
            for (int r = 0; r < 600; r++) {
                // Targets: a grid vertex, the middle of a grid edge, or anywhere; some rays lie in
                // a grid plane, and some start their walk behind the start point.
                point_t target = {(double)cell(rng), (double)cell(rng), 0.0};
                if (r % 3 == 1) target[X] += 0.5;
                if (r % 3 == 2) target[X] = coord(rng), target[Y] = coord(rng);
                vect_t dir = {unit(rng), unit(rng), unit(rng)};
                if (r % 10 == 0) dir[Z] = 0.0;
                if (MAGNITUDE(dir) < 1e-3) dir[Z] = 1.0;
                VUNITIZE(dir);
                point_t pt;
                VJOIN1(pt, target, -40.0, dir);
                rig.ap.a_ray.r_min = (r % 4 == 0) ? -10.0 : 0.0;
                int ret = 0;
                const auto got = shoot_full(rig, &s.st, pt, dir, &ret);
                const auto want = flat_walk(&s.st, &rig.ap.a_ray);
                ASSERT_EQ(got.size(), want.size()) << "ray " << r;
                EXPECT_EQ(ret, (int)(2 * want.size()));
                for (size_t i = 0; i < want.size(); i++) {
                    SCOPED_TRACE(r);
                    EXPECT_EQ(got[i].in.hit_dist, want[i].dist);
                    EXPECT_EQ(got[i].in.hit_surfno, want[i].surf);
                    EXPECT_EQ(got[i].in.hit_vpriv[X], want[i].vx);
                    EXPECT_EQ(got[i].in.hit_vpriv[Y], want[i].vy);
                    EXPECT_EQ(got[i].in.hit_vpriv[Z], want[i].vz);
                    if (i > 0 && want[i].dist == want[i - 1].dist) ties++;
                }
                total += want.size();
            }
            rig.ap.a_ray.r_min = 0.0;
            EXPECT_GT(total, 600u);
            EXPECT_GT(ties, 50u);  // the order of hits at one distance is checked too
        }
    bot_shot_keep_to_baseline(false);
}

TEST(BotShot, HitsFollowTheFlatHierarchyExactly) {
    // The larger grids' prepared data passes a huge page and has a mapping of its own.
    for (const int n : {24, 80}) {
        SCOPED_TRACE(n);
        expect_grids_follow_the_flat_hierarchy(n);
    }
}

// The process's mapped address space, in kB.
long mapped_kb() {
    FILE *f = fopen("/proc/self/status", "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof(line), f))
        if (sscanf(line, "VmSize: %ld", &kb) == 1) break;
    fclose(f);
    return kb;
}

// Bytes of the heap's blocks in use: the sanitizer's count under it (blocks it keeps after their
// free, to catch late uses, are not in use), else the C library's.
size_t heap_live_bytes() {
#ifdef BOT_TEST_UNDER_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 mi = mallinfo2();
    return mi.uordblks + mi.hblkhd;
#endif
}

// True when no page of [at, at + bytes) is mapped.
bool unmapped(const void *at, size_t bytes) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    unsigned char in_core = 0;
    for (size_t off = 0; off < bytes; off += page)
        if (mincore((void *)((uintptr_t)at + off), page, &in_core) == 0 || errno != ENOMEM) return false;
    return true;
}

// A large BoT's shot data has a mapping of its own, which freeing the solid gives back, and the
// rest of its prepared data comes from the heap, which freeing gives back too. Under the address
// sanitizer, heap blocks that are freed stay mapped for a while (to catch late uses), so the
// address space is measured only in the plain build; the heap's live bytes in both.
TEST(BotPrep, FreeingALargeBotGivesBackItsMapping) {
    // A grid of 2 * 150 * 150 triangles: some 10 MB prepared.
    const int n = 150;
    std::vector<double> verts;
    std::vector<int> faces;
    for (int j = 0; j <= n; j++)
        for (int i = 0; i <= n; i++) verts.insert(verts.end(), {(double)i, (double)j, 0.0});
    add_grid_faces(&faces, 0, n);
    BotObject obj(verts, faces, RT_BOT_SURFACE, RT_BOT_CCW);
    ShotRig rig;
    const point_t pt = {10.25, 20.5, 5.0};
    const vect_t down = {0, 0, -1};
    auto prep_shoot_free = [&] {
        const void *block = nullptr;
        size_t block_bytes = 0;
        {
            HandSolid s(ID_BOT, "grid", &rig.rti);
            EXPECT_EQ(s.prep(&obj.ip), 0);
            if (!s.st.st_specific) return;
            const auto *bs = static_cast<const bot_specific *>(s.st.st_specific);
            const auto *accel = static_cast<const bot_accel *>(bs->tie->nodes_block);
            block = accel;
            block_bytes = accel->mapped_bytes;
            // The shot data is large enough to take the mapping path.
            EXPECT_GT(block_bytes, (size_t)2 << 20);
            EXPECT_EQ(accel->allocation, nullptr);
            EXPECT_EQ(rig.shoot(&s.st, pt, down).size(), 1u);
        }
        if (block_bytes) EXPECT_TRUE(unmapped(block, block_bytes));
    };
    prep_shoot_free();  // warm-up: the allocator's own blocks
    const long before = mapped_kb();
    const size_t live_before = heap_live_bytes();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 20; i++) prep_shoot_free();
    // Twenty solids kept would hold some 200 MB, about half of it on the heap.
    EXPECT_LT((double)heap_live_bytes() - (double)live_before, 4.0 * (1 << 20));
#ifndef BOT_TEST_UNDER_ASAN
    EXPECT_LT(mapped_kb() - before, 20 * 1024);
#endif
}

TEST(BotShot, CoincidentFacesKeepTheFlatHierarchysOrder) {
    // Hundreds of copies of two overlapping triangles in one plane: the leaves' boxes coincide in
    // two piles, which no split by place can divide, and a ray through both meets all 600
    // triangles at one distance (the edge lengths are powers of two, so each distance is exact).
    // The piles lie in two treelets whose order in the prepared triangles (by Morton code, y
    // first) is not that of the flat hierarchy (split along x), so the order of the hits at that
    // distance shows whether they follow the hierarchy.
    std::vector<double> verts = {0, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 4, 0, 0, 0, 8, 0};
    std::vector<int> faces;
    for (int k = 0; k < 300; k++) faces.insert(faces.end(), {0, 1, 2, 3, 4, 5});
    std::mt19937 rng(3);
    // Rays through the part that both triangles cover.
    std::uniform_real_distribution<double> x(0.3, 0.8), y(0.1, 0.4), unit(-0.2, 0.2);
    for (const bool baseline : {false, true}) {
        SCOPED_TRACE(baseline ? "baseline walk" : "best walk");
        bot_shot_keep_to_baseline(baseline);
        BotObject obj(verts, faces, RT_BOT_SURFACE, RT_BOT_CCW);
        ShotRig rig;
        HandSolid s(ID_BOT, "piles", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        for (int r = 0; r < 20; r++) {
            SCOPED_TRACE(r);
            const point_t target = {x(rng), y(rng), 0.0};
            vect_t dir = {unit(rng), unit(rng), 1.0};
            VUNITIZE(dir);
            point_t pt;
            VJOIN1(pt, target, -10.0, dir);
            int ret = 0;
            const auto got = shoot_full(rig, &s.st, pt, dir, &ret);
            const auto want = flat_walk(&s.st, &rig.ap.a_ray);
            ASSERT_EQ(want.size(), 600u);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); i++) {
                EXPECT_EQ(got[i].in.hit_dist, want[0].dist);
                EXPECT_EQ(got[i].in.hit_surfno, want[i].surf) << "hit " << i;
            }
        }
    }
    bot_shot_keep_to_baseline(false);
}

TEST(BotShot, FloatSieveKeepsEveryExactHit) {
    // A bumpy grid of triangles, moved and scaled: rays aimed at its vertices and edge middles,
    // exactly and a few ulps off, along and nearly along the surface, with direction components
    // too small for float. Every hit of the exact test must survive the float sieve in front of
    // it, whatever the size and place of the mesh (large enough ones leave the sieve out), and
    // every box on the way must pass in the float box test (meshes and rays beyond its range
    // have their boxes tested in double). Both walks.
    struct Case {
        const char *what;
        double scale, offset;
    } cases[] = {
        {"unit", 1.0, 0.0},
        {"small, far from the origin", 1e-3, 1e6},
        {"large", 1e7, 0.0},
        {"huge", 1e12, 0.0},
        {"past the sieve's range", 1.0, -3e9},
        {"past the float box test's range", 1e29, 0.0},
        {"beyond float's range", 1e38, 0.0},
    };
    const int n = 10;
    for (const bool baseline : {false, true})
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(baseline ? "baseline walk" : "best walk");
            bot_shot_keep_to_baseline(baseline);
            std::vector<double> verts;
            std::vector<int> faces;
            for (int j = 0; j <= n; j++)
                for (int i = 0; i <= n; i++) {
                    const double z = 0.3 * ((i * 7 + j * 3) % 5) / 5.0;
                    for (const double v : {(double)i, (double)j, z})
                        verts.push_back(c.offset + c.scale * v);
                }
            add_grid_faces(&faces, 0, n);
            BotObject obj(verts, faces, RT_BOT_SURFACE, RT_BOT_CCW);
            ShotRig rig;
            rig.rti.rti_tol.dist = 0.0;
            rig.rti.rti_tol.dist_sq = 0.0;
            HandSolid s(ID_BOT, "bumps", &rig.rti);
            ASSERT_EQ(s.prep(&obj.ip), 0);
            std::mt19937 rng(5);
            std::uniform_int_distribution<int> cell(0, n), ulps(-3, 3);
            std::uniform_real_distribution<double> unit(-1.0, 1.0);
            const double tiny[] = {1e-7, 1e-12, 1e-42, 1e-300, 0.0};
            size_t total = 0;
            for (int r = 0; r < 800; r++) {
                const int i = cell(rng), j = cell(rng);
                const double *v = &verts[3 * (size_t)(j * (n + 1) + i)];
                point_t target = {v[0], v[1], v[2]};
                if (r % 3 == 1 && i < n)  // the middle of an edge
                    for (int a = 0; a < 3; a++) target[a] = 0.5 * (v[a] + v[a + 3]);
                if (r % 2)
                    for (int a = 0; a < 3; a++)
                        for (int k = ulps(rng); k; k += k < 0 ? 1 : -1)
                            target[a] = nextafter(target[a], k < 0 ? -INFINITY : INFINITY);
                vect_t dir = {unit(rng), unit(rng), unit(rng)};
                switch (r % 5) {
                    case 0:  // nearly along the surface
                        dir[Z] = copysign(tiny[(r / 5) % 2], dir[Z]);
                        break;
                    case 1:  // components too small for float, or zero
                        dir[(r / 5) % 3] = copysign(tiny[2 + (r / 5) % 3], dir[Z]);
                        break;
                    default:
                        break;
                }
                if (MAGNITUDE(dir) < 1e-3) dir[Z] = 1.0;
                VUNITIZE(dir);
                point_t pt;
                VJOIN1(pt, target, -40.0 * c.scale, dir);
                int ret = 0;
                const auto got = shoot_full(rig, &s.st, pt, dir, &ret);
                const auto want = flat_walk(&s.st, &rig.ap.a_ray);
                ASSERT_EQ(got.size(), want.size()) << "ray " << r;
                for (size_t h = 0; h < want.size(); h++) {
                    SCOPED_TRACE(r);
                    EXPECT_EQ(got[h].in.hit_dist, want[h].dist);
                    EXPECT_EQ(got[h].in.hit_surfno, want[h].surf);
                    EXPECT_EQ(got[h].in.hit_vpriv[Y], want[h].vy);
                    EXPECT_EQ(got[h].in.hit_vpriv[Z], want[h].vz);
                }
                total += want.size();
            }
            EXPECT_GT(total, 600u);
        }
    bot_shot_keep_to_baseline(false);
}

TEST(BotShot, WarmShotsAllocateNothing) {
    BotObject obj(kCubeVerts, kCubeFaces, RT_BOT_SOLID, RT_BOT_CCW);
    ShotRig rig;
    HandSolid s(ID_BOT, "cube", &rig.rti);
    ASSERT_EQ(s.prep(&obj.ip), 0);
    const point_t pt = {-2, 0.3, 0.6};
    const vect_t dir = {1, 0, 0};
    rig.shoot(&s.st, pt, dir);  // warm-up: hit storage and a segment block
    const uint64_t mallocs = zu_n_malloc, reallocs = zu_n_realloc;
    size_t segs = 0;
    for (int i = 0; i < 1000; i++) segs += rig.shoot(&s.st, pt, dir).size();
    EXPECT_EQ(segs, 1000u);
    EXPECT_EQ(zu_n_malloc, mallocs);
    EXPECT_EQ(zu_n_realloc, reallocs);
}

// Every thread that shoots grows its own hit and walk buffers; a thread that ends gives them
// back, so that renders made of one parallel section after another do not grow.
TEST(BotShot, EndedThreadsReturnTheirBuffers) {
    BotObject obj(kCubeVerts, kCubeFaces, RT_BOT_SOLID, RT_BOT_CCW);
    ShotRig rig;
    HandSolid s(ID_BOT, "cube", &rig.rti);
    ASSERT_EQ(s.prep(&obj.ip), 0);
    const point_t pt = {-2, 0.3, 0.6};
    const vect_t dir = {1, 0, 0};
    auto shoot_in_a_new_thread = [&] {
        size_t segs = 0;
        std::thread worker([&] { segs = rig.shoot(&s.st, pt, dir).size(); });
        worker.join();
        EXPECT_EQ(segs, 1u);
    };
    shoot_in_a_new_thread();  // warm-up: the resource's segment block
    const uint64_t in_use = zu_n_malloc - zu_n_free;
    for (int i = 0; i < 50; i++) shoot_in_a_new_thread();
    EXPECT_EQ(zu_n_malloc - zu_n_free, in_use);
}

TEST(BotShot, ManyHitsAtOneSpotGrowTheHitArray) {
    // Identical triangles share one Morton code: their leaf is split by count, and one ray hits
    // them all.
    const size_t n = 70000;
    std::vector<int> faces;
    for (size_t i = 0; i < n; i++) faces.insert(faces.end(), {0, 1, 2});
    BotObject obj({0, 0, 0, 1, 0, 0, 0, 1, 0}, faces, RT_BOT_SURFACE, RT_BOT_CCW);
    ShotRig rig;
    HandSolid s(ID_BOT, "stack", &rig.rti);
    ASSERT_EQ(s.prep(&obj.ip), 0);
    const point_t pt = {0.2, 0.2, 1};
    const vect_t down = {0, 0, -1};
    int ret = 0;
    auto segs = rig.shoot(&s.st, pt, down, &ret);
    EXPECT_EQ(ret, (int)(2 * n));
    ASSERT_EQ(segs.size(), n);
    // Equal distances come out in reverse order of discovery, so every face appears once.
    std::vector<int> seen;
    for (const ShotSeg &g : segs) seen.push_back(g.in_surf);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST(BotPrep, BoxCentreAndRadii) {
    struct Case {
        const char *name;
        std::vector<double> verts;
        std::vector<int> faces;
        point_t min, max;
        double aradius;
    };
    const Case cases[] = {
        {"cube", kCubeVerts, kCubeFaces, {0, 0, 0}, {1, 1, 1}, 0.5},
        // A flat mesh gets the tolerance on both sides of its plane.
        {"flat in z",
         {0, 0, 3, 4, 0, 3, 0, 2, 3},
         {0, 1, 2},
         {0, 0, 3 - kTol},
         {4, 2, 3 + kTol},
         2.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        BotObject obj(c.verts, c.faces, RT_BOT_SURFACE, RT_BOT_CCW);
        ShotRig rig;
        HandSolid s(ID_BOT, "box", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        expect_vec(s.st.st_min, c.min, "min");
        expect_vec(s.st.st_max, c.max, "max");
        EXPECT_NEAR(s.st.st_aradius, c.aradius, 1e-12);
        point_t centre;
        VADD2(centre, c.min, c.max);
        VSCALE(centre, centre, 0.5);
        expect_vec(s.st.st_center, centre, "centre");
        auto *bs = static_cast<bot_specific *>(s.st.st_specific);
        EXPECT_EQ(bs->bot_ntri, c.faces.size() / 3);
    }
}

TEST(BotPrep, FaceChecks) {
    {
        SCOPED_TRACE("a face index equal to the vertex count");
        BotObject obj({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 3, 1}, RT_BOT_SURFACE, RT_BOT_CCW);
        ShotRig rig;
        HandSolid s(ID_BOT, "bad", &rig.rti);
        LogCapture log;
        EXPECT_EQ(s.prep(&obj.ip), -1);
        EXPECT_EQ(log.text(), "face number 1 of bot(bad) references a non-existent vertex\n");
        EXPECT_EQ(s.st.st_specific, nullptr);
    }
    {
        SCOPED_TRACE("only degenerate faces");
        BotObject obj({0, 0, 0, 1, 0, 0, 2, 0, 0, NAN, 0, 0}, {0, 1, 2, 0, 0, 1, 3, 1, 2},
                      RT_BOT_SURFACE, RT_BOT_CCW);
        ShotRig rig;
        HandSolid s(ID_BOT, "thin", &rig.rti);
        const unsigned int saved = rt_debug;
        rt_debug = RT_DEBUG_SHOOT;
        LogCapture log;
        EXPECT_EQ(s.prep(&obj.ip), -1);
        rt_debug = saved;
        EXPECT_EQ(log.text(), "thin: no valid faces (skipped 3)\n");
    }
    {
        // Faces are judged by edge length and height against the tolerance: a sound face of
        // 0.01 mm is kept, a sliver 0.0003 mm high is not.
        SCOPED_TRACE("small faces and slivers");
        BotObject obj({0, 0, 0, 0.01, 0, 0, 0, 0.01, 0, 5, 0, 0, 6, 0, 0, 5.5, 0.0003, 0},
                      {0, 1, 2, 3, 4, 5}, RT_BOT_SURFACE, RT_BOT_CCW);
        ShotRig rig;
        HandSolid s(ID_BOT, "tiny", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        EXPECT_EQ(static_cast<bot_specific *>(s.st.st_specific)->bot_ntri, 1u);
        const point_t pt = {0.002, 0.002, 1};
        const vect_t down = {0, 0, -1};
        auto segs = rig.shoot(&s.st, pt, down);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(segs[0].in_surf, 0);
    }
    {
        SCOPED_TRACE("skipped faces keep the face numbers of the rest");
        BotObject obj({0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0}, {0, 1, 2, 0, 1, 3}, RT_BOT_SURFACE,
                      RT_BOT_CCW);
        ShotRig rig;
        HandSolid s(ID_BOT, "mixed", &rig.rti);
        ASSERT_EQ(s.prep(&obj.ip), 0);
        EXPECT_EQ(static_cast<bot_specific *>(s.st.st_specific)->bot_ntri, 1u);
        const point_t pt = {0.2, 0.2, 1};
        const vect_t down = {0, 0, -1};
        auto segs = rig.shoot(&s.st, pt, down);
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_EQ(segs[0].in_surf, 1);
    }
}

TEST(BotPrep, BoundingBoxAndCentroidSlots) {
    // Vertex 3 is used by no face.
    BotObject obj({0, 0, 0, 2, 0, 0, 0, 4, 0, 100, 100, 100}, {0, 1, 2}, RT_BOT_SURFACE,
                  RT_BOT_CCW);
    point_t min, max;
    ASSERT_EQ(OBJ[ID_BOT].ft_bbox(&obj.ip, &min, &max, nullptr), 0);
    const point_t wmin = {0, 0, 0}, wmax = {2, 4, 0};
    expect_vec(min, wmin, "min");
    expect_vec(max, wmax, "max");
    point_t c;
    OBJ[ID_BOT].ft_centroid(&c, &obj.ip);
    const point_t wc = {2.0 / 3.0, 4.0 / 3.0, 0};
    expect_vec(c, wc, "centroid");
    EXPECT_EQ(obj.bot->num_vertices, 3u);
}

TEST(BotPrep, ConcaveArb8IsPreparedAsABot) {
    // The unit cube with corner 7 pushed in towards the centre.
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    auto *arb = static_cast<rt_arb_internal *>(zu_calloc(1, sizeof(rt_arb_internal), "arb"));
    arb->magic = RT_ARB_INTERNAL_MAGIC;
    for (int i = 0; i < 8; i++) VMOVE(arb->pt[i], &kCubeVerts[3 * i]);
    VSETALL(arb->pt[6], 0.6);
    ip.idb_major_type = 1;
    ip.idb_type = ID_ARB8;
    ip.idb_functab = &OBJ[ID_ARB8];
    ip.idb_ptr = arb;

    ShotRig rig;
    HandSolid s(ID_ARB8, "dent", &rig.rti);
    ASSERT_EQ(s.prep(&ip), 0);
    rt_db_free_internal(&ip);
    EXPECT_EQ(s.st.st_id, 30);
    EXPECT_EQ(s.st.st_meth, &OBJ[ID_BOT]);
    auto *bs = static_cast<bot_specific *>(s.st.st_specific);
    EXPECT_EQ(bs->bot_ntri, 12u);
    EXPECT_EQ(bs->bot_mode, RT_BOT_SOLID);
    const point_t min = {0, 0, 0}, max = {1, 1, 1};
    expect_vec(s.st.st_min, min, "min");
    expect_vec(s.st.st_max, max, "max");

    // Through the untouched corner: in at the x = 0 side, out before x = 1.
    const point_t pt = {-2, 0.1, 0.1};
    const vect_t dir = {1, 0, 0};
    auto segs = rig.shoot(&s.st, pt, dir);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_NEAR(segs[0].in, 2.0, kTol);
    EXPECT_GT(segs[0].out, 2.5);
    EXPECT_LE(segs[0].out, 3.0 + kTol);
}

}  // namespace
