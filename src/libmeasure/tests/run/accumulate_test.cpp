// Per-ray sums of a run over hand-made partitions, the overlap pair list, and the handlers'
// fatal checks.

#include <gtest/gtest.h>
#include <measure/analyze.h>
#include <string.h>
#include <tracer/raytrace.h>
#include <zu/malloc.h>
#include <zn/vmath.h>
#include <zu/semaphore.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One ray's partition list over hand-made regions, and a state with one view of sums.
class HitFixture : public ::testing::Test {
  protected:
    // The tests call the handlers directly, so this sets up the parts of the state they use:
    // semaphores and sum tables. One view means one slot per table, and a test that raises
    // num_views has to enlarge all six tables too.
    void SetUp() override {
        s_ = analyze_current_state_init();
        s_->num_views = 1;
        s_->sem_worker = zu_semaphore_register("analyze_sem_worker");
        s_->sem_stats = zu_semaphore_register("analyze_sem_stats");
        s_->sem_plot = zu_semaphore_register("analyze_sem_plot");
        s_->m_lenDensity = alloc<double>(1);
        s_->m_len = alloc<double>(1);
        s_->m_shots = alloc<size_t>(1);
        s_->m_lenTorque = alloc<vect_t>(1);
        s_->m_moi = alloc<vect_t>(1);
        s_->m_poi = alloc<vect_t>(1);
        memset(&head_, 0, sizeof(head_));
        head_.pt_magic = PT_HD_MAGIC;
        // An empty ring is a head that points at itself both ways. It must be in this form before
        // the first add_partition, which links the new entry through head_.pt_back.
        head_.pt_forw = head_.pt_back = &head_;
        memset(&ap_, 0, sizeof(ap_));
        ap_.a_magic = RT_APPLICATION_MAGIC;
        ap_.a_uptr = s_;
        // The origin stays at zero from the memset, so with a unit direction along x a hit
        // distance is also the x coordinate of the hit.
        VSET(ap_.a_ray.r_dir, 1, 0, 0);
        memset(&seg_, 0, sizeof(seg_));
    }
    // The fixture frees its own tables and then clears the pointers, so the state no longer holds
    // freed memory when analyze_free_current_state gets it.
    void TearDown() override {
        const char *lbl = "analysis tables";
        zu_free(s_->m_lenDensity, lbl);
        zu_free(s_->m_len, lbl);
        zu_free(s_->m_shots, lbl);
        zu_free(s_->m_lenTorque, lbl);
        zu_free(s_->m_moi, lbl);
        zu_free(s_->m_poi, lbl);
        s_->m_lenDensity = s_->m_len = nullptr;
        s_->m_shots = nullptr;
        s_->m_lenTorque = s_->m_moi = s_->m_poi = nullptr;
        analyze_free_current_state(s_);
    }
    template <typename T>
    T *alloc(int n) {
        return static_cast<T *>(zu_calloc((size_t)n, sizeof(T), "analysis tables"));
    }
    // A region record (no per-region sums) with a name, material, LOS and air code.
    region *make_region(const char *name, int material, int los = 100, int air = 0) {
        // Each record has its own allocation, so the returned pointer stays valid when the vector
        // grows. The same holds for the hits and partitions below.
        regions_.push_back(std::make_unique<region>());
        region *r = regions_.back().get();
        memset(r, 0, sizeof(*r));
        r->l.magic = RT_REGION_MAGIC;
        // Only the pointer is stored, so the name must live as long as the region; the tests pass
        // string literals.
        r->reg_name = name;
        r->reg_gmater = material;
        r->reg_los = los;
        r->reg_aircode = air;
        return r;
    }
    // Appends a partition from in to out at the tail of the ring. Nothing sorts the list, so calls
    // must come in order of distance along the ray. The partition points into hits_ and at the
    // region, which the fixture keeps until the test is over.
    void add_partition(region *r, double in, double out) {
        hits_.push_back(std::make_unique<hit[]>(2));
        hit *h = hits_.back().get();
        memset(h, 0, 2 * sizeof(hit));
        h[0].hit_magic = h[1].hit_magic = RT_HIT_MAGIC;
        h[0].hit_dist = in;
        h[1].hit_dist = out;
        parts_.push_back(std::make_unique<partition>());
        partition *pp = parts_.back().get();
        memset(pp, 0, sizeof(*pp));
        pp->pt_magic = PT_MAGIC;
        pp->pt_inhit = &h[0];
        pp->pt_outhit = &h[1];
        pp->pt_regionp = r;
        // The old tail has to be read here, before head_.pt_back is overwritten at the end; in the
        // other order the new partition would link back to itself and the earlier ones would be
        // lost.
        pp->pt_back = head_.pt_back;
        pp->pt_forw = &head_;
        head_.pt_back->pt_forw = pp;
        head_.pt_back = pp;
    }

    current_state *s_ = nullptr;
    partition head_;
    application ap_;
    seg seg_;
    std::vector<std::unique_ptr<region>> regions_;
    std::vector<std::unique_ptr<hit[]>> hits_;
    std::vector<std::unique_ptr<partition>> parts_;
};

// Follows one 10 mm segment through mass, torque and inertia. The table's entry 1 matches the
// region's material and acts as a density factor of 1, so the length 10 gives a density-weighted
// length of 10, and the torque sum is 10 times the midpoint 5, which is 50.
TEST_F(HitFixture, MomentsOfOneSegment) {
    ASSERT_EQ(analyze_densities_create(&s_->densities), 0);
    ASSERT_EQ(analyze_densities_load(s_->densities, "1 1000 unit", nullptr, nullptr), 1);
    s_->analysis_flags = ANALYZE_MASS | ANALYZE_CENTROID | ANALYZE_MOMENTS;
    // The view axis must agree with the ray's direction. Along x the box takes the segment's
    // length of 10 mm, and in y and z it takes the cell size 20 / 10 = 2 mm, so the weight is 10 *
    // 2 * 2 = 40.
    s_->i_axis = 0;
    for (int k = 0; k < 3; k++) {
        s_->span[k] = 20;
        s_->steps[k] = 10;  // cells of 2 mm
    }
    add_partition(make_region("/r", 1), 0, 10);
    EXPECT_EQ(analyze_hit(&ap_, &head_, &seg_), 1);
    EXPECT_DOUBLE_EQ(ap_.a_color[0], 10);  // the worker's density-weighted length: mass 10
    // Weight 40 at the midpoint (5, 0, 0) of a 10 x 2 x 2 mm box.
    EXPECT_DOUBLE_EQ(s_->m_lenTorque[0][0], 50);
    // About x only the two cell sides of 2 mm count, as the midpoint lies on that axis: 40 / 12 *
    // 8 is about 26.67.
    EXPECT_DOUBLE_EQ(s_->m_moi[0][0], 40.0 / 12 * (4 + 4));
    // About y the box's own inertia is joined by the shift of its midpoint: 40 * 25 = 1000 plus 40
    // / 12 * 104, about 346.67, gives about 1346.67.
    EXPECT_DOUBLE_EQ(s_->m_moi[0][1], 40.0 * 25 + 40.0 / 12 * (100 + 4));
    // The product of inertia vanishes because the midpoint has y = z = 0.
    EXPECT_DOUBLE_EQ(s_->m_poi[0][0], 0);
}

// Material 5 is absent from a table that holds only entry 1. The handler still returns 1, but the
// worker's sum stays 0 and the log names the index and the region.
TEST_F(HitFixture, AMaterialWithoutEntryStopsTheRay) {
    ASSERT_EQ(analyze_densities_create(&s_->densities), 0);
    ASSERT_EQ(analyze_densities_load(s_->densities, "1 1000 unit", nullptr, nullptr), 1);
    s_->analysis_flags = ANALYZE_MASS;
    add_partition(make_region("/missing", 5), 0, 10);
    add_partition(make_region("/negative", -1), 12, 20);
    EXPECT_EQ(analyze_hit(&ap_, &head_, &seg_), 1);
    EXPECT_EQ(ap_.a_color[0], 0);
    EXPECT_NE(std::string(zu_vls_cstr(&s_->log)).find("Density index 5 on region /missing is not "
                                                       "in density table."),
              std::string::npos);
}

struct AirCalls {
    int exp_air = 0, first_air = 0, last_air = 0, adj_air = 0, gaps = 0;
};

TEST_F(HitFixture, AirAndGapsAreReported) {
    // The lambdas are passed as plain function pointers and so cannot capture; they can reach the
    // counters only because these are static. The reset on the next line keeps counts from an
    // earlier run of the test in the same process out of this one.
    static AirCalls calls;
    calls = AirCalls();
    s_->analysis_flags = ANALYZE_EXP_AIR | ANALYZE_FIRST_AIR | ANALYZE_LAST_AIR |
                         ANALYZE_ADJ_AIR | ANALYZE_GAP;
    s_->default_density = 1;
    analyze_register_exp_air_callback(
        s_, [](const partition *, const point_t, const point_t, const point_t, void *) {
            calls.exp_air++;
        },
        nullptr);
    analyze_register_first_air_callback(
        s_, [](const xray *, const partition *, void *) { calls.first_air++; }, nullptr);
    analyze_register_last_air_callback(
        s_, [](const xray *, const partition *, void *) { calls.last_air++; }, nullptr);
    analyze_register_adj_air_callback(
        s_, [](const xray *, const partition *, const point_t, void *) { calls.adj_air++; },
        nullptr);
    analyze_register_gaps_callback(
        s_, [](const xray *, const partition *, const point_t, void *) { calls.gaps++; },
        nullptr);
    // Two air partitions of different codes at the start, then a gap, then solid material.
    add_partition(make_region("/air1", 1, 100, 1), 0, 2);
    // The two air regions touch at 2 mm with codes 1 and 2, which makes the one adjacent-air
    // report. Nothing covers 4 to 6 mm, which makes the one gap.
    add_partition(make_region("/air2", 1, 100, 2), 2, 4);
    add_partition(make_region("/solid", 1), 6, 8);
    EXPECT_EQ(analyze_hit(&ap_, &head_, &seg_), 1);
    EXPECT_EQ(calls.exp_air, 2);  // consecutive air at the ray's start is all exposed
    // Only the partition that begins the ray counts, so the second air region adds nothing.
    EXPECT_EQ(calls.first_air, 1);
    EXPECT_EQ(calls.adj_air, 1);
    EXPECT_EQ(calls.gaps, 1);
    // The ray ends in solid material, so there is no last air to report.
    EXPECT_EQ(calls.last_air, 0);
}

// The return value tells which of the two region arguments keeps the overlap, 1 for the first and
// 2 for the second. Passing the same pair in both orders shows that the choice follows the air
// code and not the position.
TEST_F(HitFixture, OverlapsOfAirGoToTheMaterial) {
    region *air = make_region("/air", 1, 100, 1);
    region *steel = make_region("/steel", 1);
    add_partition(steel, 0, 5);
    EXPECT_EQ(analyze_overlap(&ap_, parts_[0].get(), air, steel, &head_), 2);
    EXPECT_EQ(analyze_overlap(&ap_, parts_[0].get(), steel, air, &head_), 1);
    // Without a partition list head the result is 0, even for regions that were just resolved.
    EXPECT_EQ(analyze_overlap(&ap_, parts_[0].get(), steel, air, nullptr), 0);
}

TEST(RegionPairs, OnePairPerRegionsInEitherOrder) {
    region a, b, c;
    memset(&a, 0, sizeof(a));
    memset(&b, 0, sizeof(b));
    memset(&c, 0, sizeof(c));
    a.reg_name = "/a";
    b.reg_name = "/b";
    c.reg_name = "/c";
    region_pair head;
    // The head's max_dist serves as the counter of pairs, so it must start at zero, and the list
    // links need their own initialisation after the memset.
    memset(&head, 0, sizeof(head));
    ZU_LIST_INIT(&head.l);
    const point_t p1 = {1, 0, 0}, p2 = {2, 0, 0};
    region_pair *first = add_unique_pair(&head, &a, &b, 0.5, p1);
    // The swapped regions find the existing entry. Its count goes to 2, and since 2.0 exceeds 0.5
    // both the distance and the coordinate are replaced by those of this call.
    region_pair *again = add_unique_pair(&head, &b, &a, 2.0, p2);
    EXPECT_EQ(first, again);
    EXPECT_EQ(again->count, 2u);
    EXPECT_EQ(again->max_dist, 2.0);
    EXPECT_EQ(again->coord[0], 2.0);
    add_unique_pair(&head, &c, &a, 1.0, p1);
    // A smaller distance in the opposite order still raises the count of the pair but adds no
    // second entry.
    add_unique_pair(&head, &a, &c, 0.1, p1);
    EXPECT_EQ(head.max_dist, 2.0);  // two pairs
    // Descending order of the first region's name.
    auto *front = reinterpret_cast<region_pair *>(head.l.forw);
    EXPECT_STREQ(front->r1->reg_name, "/c");
    EXPECT_EQ(front->count, 2u);
    // Frees the entries only; the head is a local variable.
    zu_list_free(&head.l);
}

TEST(AnalysisDeath, MissWithABadApplicationIsFatal) {
    // The zeroed a_magic is what makes the check fail. EXPECT_EXIT runs the call in a child
    // process, so the exit with code 12 does not end the test program, and it matches the text
    // against the child's stderr.
    application ap;
    memset(&ap, 0, sizeof(ap));
    EXPECT_EXIT(analyze_miss(&ap), testing::ExitedWithCode(12), "struct application");
}

}  // namespace
