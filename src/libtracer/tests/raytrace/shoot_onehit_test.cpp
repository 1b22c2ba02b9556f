// Rays that stop at their first partition against the same rays evaluated to their end, on a
// model of mesh solids (an unoriented sphere, a wound cube, a wound cube with a box taken out of
// it) and a box: from random points, from points just off the surfaces (as a renderer's shadow
// and occlusion rays leave them), and from inside the solids. The first partition in front of
// the start must be the same either way.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/comb.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/overlap.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <zn/vmath.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <random>
#include <string>
#include <vector>

#include "../db/db_fixture.h"
#include "model_file.h"

namespace {

// The first partition of a shot, and the number of segments the hit callback was given.
struct First {
    bool hit = false;
    std::string region;
    double in = 0, out = 0;
    double normal[3] = {0, 0, 0};  // the in-hit's, flip applied
    size_t segments = 0;
};

int first_hit(struct application *ap, struct partition *head, struct seg *segs) {
    auto *f = static_cast<First *>(ap->a_uptr);
    for (struct zu_list *lp = segs->l.forw; lp != &segs->l; lp = lp->forw) f->segments++;
    struct partition *pp = head->pt_forw;
    if (pp == head) return 0;
    f->hit = true;
    f->region = pp->pt_regionp ? pp->pt_regionp->reg_name : "?";
    f->in = pp->pt_inhit->hit_dist;
    f->out = pp->pt_outhit->hit_dist;
    struct hit h = *pp->pt_inhit;
    if (rt_obj_norm(&h, pp->pt_inseg->seg_stp, &ap->a_ray) == 0)
        for (int k = 0; k < 3; k++) f->normal[k] = pp->pt_inflip ? -h.hit_normal[k] : h.hit_normal[k];
    return 1;
}

int first_miss(struct application *) {
    return 0;
}

// A latitude/longitude sphere mesh, fans at the poles.
void put_mesh_sphere(struct rt_wdb *wdbp, const char *name, const double c[3], double r,
                     unsigned char orientation) {
    constexpr int kSlices = 24, kStacks = 12;
    std::vector<double> v = {c[0], c[1], c[2] + r};
    for (int i = 1; i < kStacks; i++) {
        const double th = M_PI * i / kStacks;
        for (int j = 0; j < kSlices; j++) {
            const double ph = 2 * M_PI * j / kSlices;
            v.insert(v.end(), {c[0] + r * sin(th) * cos(ph), c[1] + r * sin(th) * sin(ph),
                               c[2] + r * cos(th)});
        }
    }
    v.insert(v.end(), {c[0], c[1], c[2] - r});
    const int south = (int)(v.size() / 3 - 1);
    auto ring = [](int i, int j) { return 1 + (i - 1) * kSlices + j % kSlices; };
    std::vector<int> f;
    for (int j = 0; j < kSlices; j++) f.insert(f.end(), {0, ring(1, j), ring(1, j + 1)});
    for (int i = 1; i < kStacks - 1; i++)
        for (int j = 0; j < kSlices; j++) {
            f.insert(f.end(), {ring(i, j), ring(i + 1, j), ring(i + 1, j + 1)});
            f.insert(f.end(), {ring(i, j), ring(i + 1, j + 1), ring(i, j + 1)});
        }
    for (int j = 0; j < kSlices; j++)
        f.insert(f.end(), {ring(kStacks - 1, j), south, ring(kStacks - 1, j + 1)});

    auto *bot = static_cast<rt_bot_internal *>(zu_calloc(1, sizeof(rt_bot_internal), "bot"));
    bot->magic = RT_BOT_INTERNAL_MAGIC;
    bot->bot_mode = RT_BOT_SOLID;
    bot->orientation = orientation;
    bot->num_vertices = v.size() / 3;
    bot->vertices = static_cast<fastf_t *>(zu_calloc(v.size(), sizeof(fastf_t), "bot vertices"));
    std::copy(v.begin(), v.end(), bot->vertices);
    bot->num_faces = f.size() / 3;
    bot->faces = static_cast<int *>(zu_calloc(f.size(), sizeof(int), "bot faces"));
    std::copy(f.begin(), f.end(), bot->faces);
    ASSERT_EQ(wdb_export(wdbp, name, bot, ID_BOT, 1.0), 0);
}

class ShootOneHitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!OBJ[ID_BOT].ft_shot || !OBJ[ID_BOT].ft_prep) GTEST_SKIP() << "no mesh shot";
        path_ = dir_.path("model.g");
        struct rt_wdb *wdbp = wdb_fopen(path_.c_str());
        ASSERT_NE(wdbp, nullptr);
        const double centre[3] = {0, 0, 0};
        put_mesh_sphere(wdbp, "ball.s", centre, 10, RT_BOT_UNORIENTED);
        const double wound_c[3] = {0, 30, 0};
        put_mesh_sphere(wdbp, "wound.s", wound_c, 8, RT_BOT_CCW);
        put_mesh_cube(wdbp, "cube.s", {20, -10, -10}, {40, 10, 10});
        put_mesh_cube(wdbp, "holed.s", {-40, -10, -10}, {-20, 10, 10});
        put_box(wdbp, "cut.s", {-35, -5, -12}, {-25, 5, 12});
        put_box(wdbp, "box.s", {-10, -40, -10}, {10, -20, 10});
        put_comb(wdbp, "ball.r", "l ball.s", true);
        put_comb(wdbp, "wound.r", "l wound.s", true);
        put_comb(wdbp, "cube.r", "l cube.s", true);
        put_comb(wdbp, "holed.r", "- {l holed.s} {l cut.s}", true);
        put_comb(wdbp, "box.r", "l box.s", true);
        put_comb(wdbp, "all",
                 "u {u {u {l ball.r} {l wound.r}} {l cube.r}} {u {l holed.r} {l box.r}}", false);
        wdb_close(wdbp);

        rtip_ = rt_dirbuild(path_.c_str(), nullptr, 0);
        ASSERT_NE(rtip_, nullptr);
        ASSERT_EQ(rt_gettree(rtip_, "all"), 0);
        rt_prep_parallel(rtip_, 1);
    }
    void TearDown() override {
        if (rtip_) rt_free_rti(rtip_);
    }

    First shoot(const double pt[3], const double dir[3], int onehit) {
        First f;
        struct application ap;
        memset(&ap, 0, sizeof(ap));
        ap.a_rt_i = rtip_;
        ap.a_hit = first_hit;
        ap.a_miss = first_miss;
        ap.a_logoverlap = rt_silent_logoverlap;
        ap.a_onehit = onehit;
        ap.a_uptr = &f;
        VMOVE(ap.a_ray.r_pt, pt);
        VMOVE(ap.a_ray.r_dir, dir);
        rt_shootray(&ap);
        return f;
    }

    void expect_same_first(const double pt[3], const double dir[3]) {
        const First all = shoot(pt, dir, 0), one = shoot(pt, dir, 1);
        ASSERT_EQ(one.hit, all.hit);
        if (!all.hit) return;
        EXPECT_EQ(one.region, all.region);
        EXPECT_EQ(one.in, all.in);
        EXPECT_EQ(one.out, all.out);
        for (int k = 0; k < 3; k++) EXPECT_EQ(one.normal[k], all.normal[k]);
    }

    ScratchDir dir_;
    std::string path_;
    struct rt_i *rtip_ = nullptr;
};

void random_unit(std::mt19937_64 &rng, double out[3]) {
    std::normal_distribution<double> g(0, 1);
    double len = 0;
    do {
        for (int k = 0; k < 3; k++) out[k] = g(rng);
        len = MAGNITUDE(out);
    } while (len < 1e-6);
    for (int k = 0; k < 3; k++) out[k] /= len;
}

TEST_F(ShootOneHitTest, TheFirstPartitionIsThatOfTheWholeEvaluation) {
    for (uint64_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(-50, 50);
        for (int i = 0; i < 300; i++) {
            double pt[3] = {u(rng), u(rng), u(rng)}, dir[3];
            random_unit(rng, dir);
            SCOPED_TRACE(i);
            expect_same_first(pt, dir);
        }
    }
}

// As a renderer's secondary rays: from a surface point, a little off it along the normal that
// faces the ray that found it, into the half-space that normal points to.
TEST_F(ShootOneHitTest, RaysLeavingASurfaceSeeWhatTheWholeEvaluationSees) {
    size_t surface_rays = 0;
    for (uint64_t seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        std::uniform_real_distribution<double> u(-50, 50);
        for (int i = 0; i < 400; i++) {
            double eye[3] = {u(rng), u(rng), 60}, aim[3] = {u(rng), u(rng), u(rng)}, d[3];
            VSUB2(d, aim, eye);
            VUNITIZE(d);
            const First f = shoot(eye, d, 1);
            if (!f.hit || f.in < 0) continue;
            double n[3];
            VMOVE(n, f.normal);
            if (VDOT(n, d) > 0) VREVERSE(n, n);
            double p[3], out[3];
            VJOIN2(p, eye, f.in, d, 1e-4, n);
            random_unit(rng, out);
            if (VDOT(out, n) < 0) VREVERSE(out, out);
            SCOPED_TRACE(i);
            expect_same_first(p, out);
            surface_rays++;
        }
    }
    EXPECT_GT(surface_rays, 300u);
}

TEST_F(ShootOneHitTest, RaysFromInsideASolidSeeItsFarSide) {
    struct Case {
        const char *name;
        double pt[3];
        const char *region;
    };
    const Case cases[] = {
        {"unoriented sphere", {1, 2, 3}, "/all/ball.r"},
        {"wound sphere", {0, 31, -2}, "/all/wound.r"},
        {"wound cube", {30, 0, 0}, "/all/cube.r"},
        {"holed cube, beside the hole", {-22, 0, 0}, "/all/holed.r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937_64 rng(21);
        for (int i = 0; i < 50; i++) {
            double dir[3];
            random_unit(rng, dir);
            SCOPED_TRACE(i);
            const First one = shoot(c.pt, dir, 1);
            ASSERT_TRUE(one.hit);
            EXPECT_EQ(one.region, c.region);
            EXPECT_LT(one.in, 0.0);
            EXPECT_GT(one.out, 0.0);
            expect_same_first(c.pt, dir);
        }
    }
}

// A ray that leaves a mesh solid and meets nothing else misses, and the solid's segments behind
// the start are not handed over; evaluated to its end the same ray sees them.
TEST_F(ShootOneHitTest, ASolidLeftBehindGivesAOneHitRayNothing) {
    const double pt[3] = {0, 0, 10.0001}, up[3] = {0, 0, 1};
    const First one = shoot(pt, up, 1), all = shoot(pt, up, 0);
    EXPECT_FALSE(one.hit);
    EXPECT_FALSE(all.hit);

    // Towards the cube: the one-hit ray gets the cube's segment only.
    const double from[3] = {10.0001, 0, 0}, east[3] = {1, 0, 0};
    const First a = shoot(from, east, 0), b = shoot(from, east, 1);
    ASSERT_TRUE(a.hit);
    ASSERT_TRUE(b.hit);
    EXPECT_EQ(b.region, "/all/cube.r");
    EXPECT_EQ(b.in, a.in);
    EXPECT_EQ(a.segments, 2u);
    EXPECT_EQ(b.segments, 1u);
}

}  // namespace
