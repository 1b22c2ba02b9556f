// Crofton estimates: a sphere and a box against their known area and volume, the adaptive,
// budget, tolerance and time modes, repeatability at one and at all CPUs, bad arguments and
// empty models, and the caller's resources left as they were.

#include <gtest/gtest.h>
#include <math.h>
#include <sched.h>
#include <string.h>
#include <tracer/crofton.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zn/vmath.h>
#include <zu/bomb.h>
#include <zu/malloc.h>
#include <zu/parallel.h>

#include <chrono>
#include <iterator>
#include <regex>
#include <string>

#include "../../../libzu/tests/log_capture.h"
#include "shoot_rig.h"

namespace {

const double kSphereArea = 4 * M_PI * 100;  // radius 10
const double kSphereVolume = 4.0 / 3.0 * M_PI * 1000;

// A sphere of radius 10 about (1, 2, 3), stored as an ellipsoid with equal axes.
class Sphere {
  public:
    Sphere() {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ELL;
        ip.idb_functab = &OBJ[ID_ELL];
        auto *eip = (rt_ell_internal *)zu_calloc(1, sizeof(rt_ell_internal), "test ell");
        eip->magic = RT_ELL_INTERNAL_MAGIC;
        VSET(eip->V, 1, 2, 3);
        VSET(eip->A, 10, 0, 0);
        VSET(eip->B, 0, 10, 0);
        VSET(eip->C, 0, 0, 10);
        ip.idb_ptr = eip;
    }
    ~Sphere() { rt_db_free_internal(&ip); }
    Sphere(const Sphere &) = delete;
    Sphere &operator=(const Sphere &) = delete;
    rt_db_internal ip;
};

// Holds the process to its first available CPU while it lives.
class OneCpu {
  public:
    OneCpu() {
        CPU_ZERO(&saved_);
        sched_getaffinity(0, sizeof(saved_), &saved_);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; c++) {
            if (CPU_ISSET(c, &saved_)) {
                CPU_SET(c, &one);
                break;
            }
        }
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneCpu() { sched_setaffinity(0, sizeof(saved_), &saved_); }

  private:
    cpu_set_t saved_;
};

// Counts the batches of a run: each one is a section of the parallel executor, which says so
// under its debug bit.
class BatchCounter {
  public:
    BatchCounter() : saved_(zu_debug) { zu_debug |= ZU_DEBUG_PARALLEL; }
    ~BatchCounter() { zu_debug = saved_; }
    size_t batches() const {
        // The opening line of a section: "zu_parallel(<workers>, <argument>)".
        static const std::regex opening(R"(zu_parallel\(\d+, )");
        const std::string &text = log_.text();
        return (size_t)std::distance(std::sregex_iterator(text.begin(), text.end(), opening),
                                     std::sregex_iterator());
    }

  private:
    int saved_;
    LogCapture log_;
};

TEST(CroftonSample, AdaptiveSphereIsRepeatable) {
    Sphere s;
    fastf_t area1 = 0, vol1 = 0, area2 = 0, vol2 = 0;
    rt_crofton_sample(&area1, &vol1, &s.ip, nullptr);
    rt_crofton_sample(&area2, &vol2, &s.ip, nullptr);
    EXPECT_NEAR(area1, kSphereArea, 0.03 * kSphereArea);
    EXPECT_NEAR(vol1, kSphereVolume, 0.03 * kSphereVolume);
    EXPECT_EQ(area1, area2);
    EXPECT_EQ(vol1, vol2);

    // On one CPU the same lines are drawn: the crossings, and so the area, are the same; only
    // the order of adding the chord lengths differs.
    fastf_t area3 = 0, vol3 = 0, area4 = 0, vol4 = 0;
    {
        OneCpu one;
        ASSERT_EQ(zu_avail_cpus(), 1);
        rt_crofton_sample(&area3, &vol3, &s.ip, nullptr);
        rt_crofton_sample(&area4, &vol4, &s.ip, nullptr);
    }
    EXPECT_EQ(area3, area4);
    EXPECT_EQ(vol3, vol4);
    EXPECT_EQ(area3, area1);
    EXPECT_NEAR(vol3, vol1, 1e-9 * vol1);
}

TEST(CroftonSample, WrappersUseTheirFixedSettings) {
    Sphere s;
    fastf_t area = 0, vol = 0;
    rt_crofton_surf_area_implicit(&area, &s.ip);
    rt_crofton_volume_implicit(&vol, &s.ip);
    EXPECT_NEAR(area, kSphereArea, 0.04 * kSphereArea);
    EXPECT_NEAR(vol, kSphereVolume, 0.04 * kSphereVolume);
    const struct rt_crofton_params budget = {50000, 0, 0};
    fastf_t budget_area = 0, budget_vol = 0;
    rt_crofton_sample(&budget_area, &budget_vol, &s.ip, &budget);
    EXPECT_EQ(area, budget_area);
    EXPECT_EQ(vol, budget_vol);

    fastf_t adaptive_area = 0, adaptive_vol = 0, sample_area = 0, sample_vol = 0;
    rt_crofton_surf_area(&adaptive_area, &s.ip);
    rt_crofton_volume(&adaptive_vol, &s.ip);
    rt_crofton_sample(&sample_area, &sample_vol, &s.ip, nullptr);
    EXPECT_EQ(adaptive_area, sample_area);
    EXPECT_EQ(adaptive_vol, sample_vol);
}

TEST(CroftonSample, FailuresWriteZeros) {
    // An object that cannot be stored.
    rt_db_internal ip;
    RT_DB_INTERNAL_INIT(&ip);
    ip.idb_major_type = 1;
    ip.idb_type = ID_NULL;
    ip.idb_functab = &OBJ[ID_NULL];
    fastf_t area = -1, vol = -1;
    {
        LogCapture log;
        rt_crofton_sample(&area, &vol, &ip, nullptr);
        EXPECT_NE(log.text().find("rt_crofton: rt_db_cvt_to_ext5() failed\n"), std::string::npos)
            << log.text();
    }
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(vol, 0.0);

    // Nothing to do: nothing is written.
    area = vol = -1;
    rt_crofton_sample(&area, &vol, nullptr, nullptr);
    EXPECT_EQ(area, -1.0);
    EXPECT_EQ(vol, -1.0);
}

// A 10 x 20 x 30 box region in a prepared instance, with the rig's resource on CPU 1.
class CroftonShoot : public ShootRig {
  protected:
    void SetUp() override {
        ShootRig::SetUp();
        db_.box("box", {0, 0, 0}, {10, 20, 30});
        db_.region("box.r", "l box");
        LogCapture quiet;
        prepare({"box.r"});
    }
    static constexpr double kArea = 2 * (10 * 20 + 20 * 30 + 10 * 30);
    static constexpr double kVolume = 10 * 20 * 30;
};

TEST_F(CroftonShoot, BudgetIsShotInOneBatch) {
    const struct rt_crofton_params p = {50000, 0, 0};
    // A given box fixes the sphere: radius |(100, 100, 100)| / 2.
    const double lo[3] = {-50, -50, -50}, hi[3] = {50, 50, 50};
    const double r = sqrt(3.0) * 50;
    fastf_t area = 0, vol = 0;
    int crossings = 0;
    {
        BatchCounter count;
        crossings = rt_crofton_shoot(&area, &vol, rtip_, &p, lo, hi);
        EXPECT_EQ(count.batches(), 1u);
    }
    ASSERT_GT(crossings, 0);
    // area = 4 pi r^2 crossings / (2 rays): the rays shot follow from it.
    const double rays = 2 * M_PI * r * r * crossings / area;
    EXPECT_NEAR(rays, 50000, 1e-6);
    EXPECT_NEAR(area, kArea, 0.1 * kArea);
    EXPECT_NEAR(vol, kVolume, 0.1 * kVolume);
}

TEST_F(CroftonShoot, BudgetWithToleranceEndsWithAShortBatch) {
    const struct rt_crofton_params p = {5000, 1e-9, 0};
    const double lo[3] = {0, 0, 0}, hi[3] = {10, 20, 30};
    const double r = sqrt(1400.0) / 2;
    fastf_t area = 0;
    BatchCounter count;
    const int crossings = rt_crofton_shoot(&area, nullptr, rtip_, &p, lo, hi);
    EXPECT_EQ(count.batches(), 3u);  // 2000, 2000, 1000
    EXPECT_NEAR(2 * M_PI * r * r * crossings / area, 5000, 1e-6);
}

TEST_F(CroftonShoot, ToleranceNeedsTwoAgreeingBatchesAfterTheFirstStatistics) {
    const struct rt_crofton_params p = {0, 0.05, 2000};
    fastf_t area = 0, vol = 0;
    BatchCounter count;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_GT(rt_crofton_shoot(&area, &vol, rtip_, &p, nullptr, nullptr), 0);
    const double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // 20 000 rays take ten batches of 2000; two more must agree. The time limit may end it
    // sooner on a slow machine, but never before the limit.
    if (secs < 2.0) {
        EXPECT_GE(count.batches(), 12u);
    }
    EXPECT_NEAR(area, kArea, 0.06 * kArea);
    EXPECT_NEAR(vol, kVolume, 0.06 * kVolume);
}

TEST_F(CroftonShoot, TimeLimitStopsAfterAtLeastOneBatch) {
    const struct rt_crofton_params p = {0, 0, 1e-6};
    fastf_t vol = 0;
    BatchCounter count;
    EXPECT_GT(rt_crofton_shoot(nullptr, &vol, rtip_, &p, nullptr, nullptr), 0);
    EXPECT_EQ(count.batches(), 1u);
    EXPECT_GT(vol, 0.0);
}

TEST_F(CroftonShoot, BadArgumentsShootNothing) {
    fastf_t area = -1;
    BatchCounter count;
    EXPECT_EQ(rt_crofton_shoot(nullptr, nullptr, rtip_, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(rt_crofton_shoot(&area, nullptr, nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(area, -1.0);
    EXPECT_EQ(count.batches(), 0u);
}

TEST_F(CroftonShoot, EmptySpheresGiveZeros) {
    // A box of no size.
    const double pt[3] = {1, 1, 1};
    fastf_t area = -1, vol = -1;
    EXPECT_EQ(rt_crofton_shoot(&area, &vol, rtip_, nullptr, pt, pt), 0);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(vol, 0.0);

    // An instance with no solids has no radius.
    struct rt_i *empty = rt_i_create(db_.dbip());
    area = vol = -1;
    EXPECT_EQ(rt_crofton_shoot(&area, &vol, empty, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(area, 0.0);
    EXPECT_EQ(vol, 0.0);
    rt_i_destroy(empty);
}

TEST_F(CroftonShoot, CallersResourceIsStillRegisteredAfterwards) {
    const struct rt_crofton_params p = {4000, 0, 0};
    fastf_t vol = 0;
    {
        LogCapture quiet;
        rt_crofton_shoot(nullptr, &vol, rtip_, &p, nullptr, nullptr);
        EXPECT_EQ(quiet.text().find("re-registering"), std::string::npos) << quiet.text();
    }
    EXPECT_EQ(ZU_PTBL_GET(&rtip_->rti_resources, 1), (void *)&res_);
    EXPECT_EQ(ZU_PTBL_GET(&rtip_->rti_resources, 2), nullptr);
    // The rig's resource shoots as before.
    aim({5, 10, -10}, {0, 0, 1});
    EXPECT_EQ(rt_shootray(&ap_), 0);
    EXPECT_EQ(res_.re_nshootray, 1);
}

}  // namespace
