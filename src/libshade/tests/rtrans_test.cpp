// The random transparency shader: which hits become transparent, the walk through the random
// table, and the shared position under several threads.

#include <zn/rand.h>
#include <zu/parallel.h>

#include <atomic>

#include "volume_fixture.h"

namespace {

// The shader's record as it is laid out.
struct rtrans_record {
    // The fixture casts the region's user data to this struct, so field order and types must match
    // the shader's own record.
    uint32_t magic;
    double threshold;
    // Position of the last entry read: a hit steps it first and then reads, so a start of 3 reads
    // entry 4.
    int next_rand;
};

void block(struct rt_wdb *wdbp) {
    const double lo[3] = {-100, 0, -100}, hi[3] = {100, 50, 100};
    EXPECT_EQ(mk_rpp(wdbp, "block.s", lo, hi), 0);
}

class RtransShader : public ::testing::Test {
  protected:
    explicit RtransShader()
        : scene_(block, {vol_region("block.r", "block.s", "rtrans", nullptr, 0)}, false) {
        EXPECT_EQ(scene_.setup(), std::vector<int>{1});
        rec_ = static_cast<rtrans_record *>(scene_.region("block.r")->reg_udata);
    }
    // One call is one hit, so it moves the shared position by one entry unless the threshold is 1.
    bool transparent_hit() {
        const double from[3] = {0, -100, 0}, dir[3] = {0, 1, 0};
        const Shot s = scene_.shoot(from, dir);
        EXPECT_TRUE(s.hit);
        return s.sw.sw_transmit == 1.0;
    }
    VolScene scene_;
    rtrans_record *rec_;
};

TEST_F(RtransShader, DefaultsAndTheFirstEntry) {
    EXPECT_EQ(rec_->magic, 0x72747273u);
    EXPECT_EQ(rec_->threshold, 0.5);
    EXPECT_EQ(rec_->next_rand, 3);
    // The first hit reads entry 4: a threshold equal to it is not enough, one just above it is.
    rec_->threshold = zn_rand_table[4];
    EXPECT_FALSE(transparent_hit());
    EXPECT_EQ(rec_->next_rand, 4);
    // The position is rewound so that the second hit reads entry 4 again. The test is a strict
    // "entry < threshold", which the next larger double just satisfies.
    rec_->next_rand = 3;
    rec_->threshold = std::nextafter((double)zn_rand_table[4], 2.0);
    EXPECT_TRUE(transparent_hit());
}

TEST_F(RtransShader, NoneAtZeroAllAtOne) {
    rec_->threshold = 0;
    for (int i = 0; i < 50; i++) EXPECT_FALSE(transparent_hit());
    EXPECT_EQ(rec_->next_rand, 53);  // the table is read on every hit
    rec_->threshold = 1;
    for (int i = 0; i < 50; i++) EXPECT_TRUE(transparent_hit());
    EXPECT_EQ(rec_->next_rand, 53);  // and not at all
}

TEST_F(RtransShader, ATransparentHitShowsWhatIsBehind) {
    background[1] = 1;
    rec_->threshold = 1;
    const double from[3] = {0, -100, 0}, dir[3] = {0, 1, 0};
    const Shot s = scene_.shoot(from, dir);
    background[1] = 0;
    EXPECT_EQ(s.sw.sw_reflect, 0.0);
    EXPECT_EQ(s.sw.sw_refract_index, 1.0);
    EXPECT_NEAR(s.color[1], 1.0, 1e-12);
    EXPECT_NEAR(s.color[0], 0.0, 1e-12);
}

TEST_F(RtransShader, TenThousandHitsFollowTheTable) {
    rec_->threshold = 0.3;
    int expected = 0, got = 0;
    for (int i = 0; i < 10000; i++) {
        // The walk starts at entry 4 and wraps: i = 4091 reads entry 4095, and i = 4092 reads
        // entry 0.
        const bool want = zn_rand_table[(4 + i) % 4096] < 0.3;
        expected += want;
        const bool is = transparent_hit();
        got += is;
        if (want != is) ADD_FAILURE() << "hit " << i;
    }
    EXPECT_EQ(got, expected);
    // 10003 - 2 x 4096 = 1811, so the position itself is kept wrapped, not just the index used for
    // reading.
    EXPECT_EQ(rec_->next_rand, 10003 % 4096);
}

struct ThreadJob {
    VolScene *scene;
    struct resource *res[4];
    // Atomic because four workers add to it at once.
    std::atomic<int> transparent{0};
};

void shoot_quarter(int worker, void *arg) {
    auto *job = static_cast<ThreadJob *>(arg);
    // Worker numbers from 1 up map to slots 0 to 3, and 0 also maps to slot 0. Each worker shoots
    // with its own resource, as the tracer's scratch data is not to be shared between threads.
    const int cpu = worker > 0 ? worker - 1 : 0;
    const double from[3] = {0, -100, 0}, dir[3] = {0, 1, 0};
    for (int i = 0; i < 2500; i++) {
        Shot s;
        struct application ap = job->scene->app(from, dir, &s);
        ap.a_resource = job->res[cpu];
        rt_shootray(&ap);
        if (s.sw.sw_transmit == 1.0) job->transparent++;
    }
}

// Which thread gets which entry varies, so only totals are compared. They match the
// single-threaded run if every position is handed out exactly once; a lost update would repeat an
// entry and leave the final position short of 1811.
TEST_F(RtransShader, FourThreadsReadTheSameEntriesAsOne) {
    rec_->threshold = 0.3;
    int expected = 0;
    for (int i = 0; i < 10000; i++) expected += zn_rand_table[(4 + i) % 4096] < 0.3;
    ThreadJob job;
    job.scene = &scene_;
    for (int cpu = 0; cpu < 4; cpu++) job.res[cpu] = scene_.thread_resource(cpu + 1);
    zu_parallel(shoot_quarter, 4, &job);
    EXPECT_EQ(job.transparent.load(), expected);
    EXPECT_EQ(rec_->next_rand, 10003 % 4096);
}

}  // namespace
