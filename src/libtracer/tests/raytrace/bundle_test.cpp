// Ray bundles: one walk along a main ray shooting every solid with every ray of the bundle, and
// independent rays gathered into a partition_bundle.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <tracer/bundle.h>
#include <tracer/prim/ell.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zn/vmath.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "../db/db_fixture.h"
#include "shoot_rig.h"

namespace {

constexpr double kTol = 0.0005;

// One final partition as a hit callback saw it.
struct Part {
    std::string region;
    double in, out;
    const struct xray *in_ray;
    const struct xray *out_ray;
};

// What the callbacks saw.
struct Seen {
    int hits = 0;
    int misses = 0;
    size_t segments = 0;
    std::vector<Part> parts;
};

std::vector<Part> parts_of(const struct partition *head) {
    std::vector<Part> out;
    for (const struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw)
        out.push_back({pp->pt_regionp ? pp->pt_regionp->reg_name : "?", pp->pt_inhit->hit_dist,
                       pp->pt_outhit->hit_dist, pp->pt_inhit->hit_rayp, pp->pt_outhit->hit_rayp});
    return out;
}

size_t count_segs(const struct seg *head) {
    size_t n = 0;
    for (const struct zu_list *lp = head->l.forw; lp != &head->l; lp = lp->forw) n++;
    return n;
}

int record_hit(struct application *ap, struct partition *head, struct seg *segs) {
    auto *seen = static_cast<Seen *>(ap->a_uptr);
    seen->hits++;
    seen->segments += count_segs(segs);
    seen->parts = parts_of(head);
    return 1;
}

int record_miss(struct application *ap) {
    static_cast<Seen *>(ap->a_uptr)->misses++;
    return 7;
}

// Restores rt_debug at the end of a test.
class DebugWord {
  public:
    explicit DebugWord(unsigned int bits) : saved_(rt_debug) { rt_debug = bits; }
    ~DebugWord() { rt_debug = saved_; }

  private:
    unsigned int saved_;
};

struct xray make_ray(double x, double y, double z) {
    struct xray r;
    memset(&r, 0, sizeof(r));
    VSET(r.r_pt, x, y, z);
    VSET(r.r_dir, 1, 0, 0);
    return r;
}

// Boxes a (x 10..20) and b (x 40..60) at y 0..10 and an ellipsoid c (x 30..35) about y 25, each
// a region, walked along X through two cells [10, 50] {a, b, c} and [50, 60] {b}. Only c's row
// asks for a box test before its shot.
class BundleTest : public ShootRig {
  protected:
    void SetUp() override {
        ShootRig::SetUp();
        db_.box("a", {10, 0, 0}, {20, 10, 10});
        db_.box("b", {40, 0, 0}, {60, 10, 10});
        auto *ell = static_cast<rt_ell_internal *>(zu_calloc(1, sizeof(rt_ell_internal), "ell"));
        ell->magic = RT_ELL_INTERNAL_MAGIC;
        VSET(ell->V, 32.5, 25, 5);
        VSET(ell->A, 2.5, 0, 0);
        VSET(ell->B, 0, 5, 0);
        VSET(ell->C, 0, 0, 5);
        ASSERT_EQ(wdb_export(wdb_dbopen(db_.dbip(), RT_WDB_TYPE_DB_INMEM), "c", ell, ID_ELL, 1.0),
                  0);
        for (const char *r : {"a.r", "b.r", "c.r"}) {
            std::string leaf = std::string("l ") + r[0];
            db_.region(r, leaf.c_str());
        }
        {
            LogCapture quiet;
            prepare({"a.r", "b.r", "c.r"});
        }
        cells_along_x({10, 50, 60}, {{"a", "b", "c"}, {"b"}});
        ap_.a_hit = record_hit;
        ap_.a_miss = record_miss;
        ap_.a_uptr = &seen_;
    }

    int shoot_bundle(std::vector<struct xray> &rays) {
        seen_ = Seen();
        ap_.a_ray = rays.empty() ? make_ray(0, 5, 5) : rays[0];
        return rt_shootray_bundle(&ap_, rays.data(), (int)rays.size());
    }

    Seen seen_;
};

TEST_F(BundleTest, EveryRayIsWovenIntoOneHit) {
    // The main ray, a ray through c only, and a ray far behind the main one.
    std::vector<struct xray> rays = {make_ray(0, 5, 5), make_ray(0, 25, 5), make_ray(-100, 5, 5)};
    EXPECT_EQ(shoot_bundle(rays), 1);
    EXPECT_EQ(seen_.hits, 1);
    EXPECT_EQ(seen_.misses, 0);
    ASSERT_EQ(seen_.parts.size(), 5u);
    // Distances are measured from each ray's own start; hits point at the caller's rays.
    const struct {
        const char *region;
        double in, out;
        int ray;
    } want[] = {{"/a.r", 10, 20, 0},
                {"/c.r", 30, 35, 1},
                {"/b.r", 40, 60, 0},
                {"/a.r", 110, 120, 2},
                {"/b.r", 140, 160, 2}};
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen_.parts[i].region, want[i].region);
        EXPECT_NEAR(seen_.parts[i].in, want[i].in, kTol);
        EXPECT_NEAR(seen_.parts[i].out, want[i].out, kTol);
        EXPECT_EQ(seen_.parts[i].in_ray, &rays[want[i].ray]);
        EXPECT_EQ(seen_.parts[i].out_ray, &rays[want[i].ray]);
    }
    EXPECT_EQ(seen_.segments, 5u);

    // Each solid is shot once with every ray, but c only with the ray that crosses its box; b,
    // listed again in the second cell, is skipped there.
    EXPECT_EQ(res_.re_shots, 3 + 3 + 1);
    EXPECT_EQ(res_.re_shot_hit, 5);
    EXPECT_EQ(res_.re_shot_miss, 2);
    EXPECT_EQ(res_.re_prune_solrpp, 2);
    EXPECT_EQ(res_.re_ndup, 1);
    EXPECT_EQ(res_.re_nshootray, 1);
    // Everything went back to the resource.
    EXPECT_EQ(res_.re_segfree, res_.re_segget);
    EXPECT_EQ(res_.re_partfree, res_.re_partget);
    // The bundle leaves the inverse direction of the application alone.
    EXPECT_EQ(ap_.a_inv_dir[0], 0.0);
}

TEST_F(BundleTest, WhyABundleMisses) {
    struct Case {
        const char *name;
        std::vector<struct xray> rays;
        const char *status;
        int64_t model_misses;
    };
    Case cases[] = {
        {"no rays", {}, "MISS primitives", 0},
        // The second ray would hit a, but the main ray misses the model box.
        {"main ray outside the model", {make_ray(0, 50, 5), make_ray(0, 5, 5)}, "MISS model", 1},
        {"rays between the solids", {make_ray(0, 15, 5), make_ray(0, 15, 8)}, "MISS primitives", 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_zero_res_stats(&res_);
        std::string text;
        {
            DebugWord dbg(RT_DEBUG_ALLRAYS);
            LogCapture log;
            EXPECT_EQ(shoot_bundle(c.rays), 7);
            text = log.text();
        }
        EXPECT_EQ(seen_.misses, 1);
        EXPECT_EQ(seen_.hits, 0);
        EXPECT_EQ(res_.re_nmiss_model, c.model_misses);
        EXPECT_EQ(res_.re_nshootray, 1);
        EXPECT_NE(text.find("**********shootray_bundle cpu=1  0, 0 lvl=0 (?)"), std::string::npos)
            << text;
        EXPECT_NE(text.find(std::string(c.status) + " ret=7\n"), std::string::npos) << text;
    }
    // A null miss callback gives 0.
    ap_.a_miss = nullptr;
    std::vector<struct xray> none;
    EXPECT_EQ(shoot_bundle(none), 0);
}

TEST_F(BundleTest, OneHitStopsAfterTheFirstCellWithAHit) {
    cells_along_x({10, 50, 60}, {{"a", "c"}, {"b"}});
    ap_.a_onehit = 1;
    std::vector<struct xray> rays = {make_ray(0, 5, 5)};
    EXPECT_EQ(shoot_bundle(rays), 1);
    ASSERT_EQ(seen_.parts.size(), 1u);
    EXPECT_EQ(seen_.parts[0].region, "/a.r");
    EXPECT_EQ(res_.re_shots, 1);  // b, in the second cell, is never reached
}

TEST_F(BundleTest, CellPlotsAreWrittenUnderAdvanceDebugging) {
    ScratchDir dir;
    char *old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path("").c_str()), 0);
    std::vector<struct xray> rays = {make_ray(0, 5, 5), make_ray(0, 25, 5)};
    std::string text;
    {
        LogCapture log;
        DebugWord debug(RT_DEBUG_ADVANCE);
        EXPECT_EQ(shoot_bundle(rays), 1);
        text = log.text();
    }
    // One plot per non-empty cell, each announced.
    size_t plots = 0;
    for (size_t at = text.find("wrote cell"); at != std::string::npos;
         at = text.find("wrote cell", at + 1)) {
        const size_t end = text.find('\n', at);
        const std::string name = text.substr(at + 6, end - at - 6);
        struct stat st;
        ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
        EXPECT_GT(st.st_size, 0) << name;
        plots++;
    }
    EXPECT_EQ(plots, 2u) << text;
    EXPECT_NE(text.find("rt_shootray_bundle: ray has left known space\n"), std::string::npos);
    ASSERT_EQ(chdir(old), 0);
    free(old);
}

TEST_F(BundleTest, CorruptApplicationStops) {
    std::vector<struct xray> rays = {make_ray(0, 5, 5)};
    ap_.a_zero2 = 1;
    EXPECT_DEATH(shoot_bundle(rays), "corrupt application struct");
}

TEST_F(BundleTest, ZeroDirectionStopsUnderDebug) {
    std::vector<struct xray> rays = {make_ray(0, 5, 5)};
    VSETALL(rays[0].r_dir, 0);
    EXPECT_DEATH(
        {
            DebugWord dbg(RT_DEBUG_INSTANCE);
            shoot_bundle(rays);
        },
        "rt_shootray_bundle:  zero length dir vector");
}

// What the bundle-level callbacks saw, kept past the call.
struct BundleSeen {
    int hit_calls = 0;
    int miss_calls = 0;
    int hits = -1;
    int misses = -1;
    std::vector<double> first_in;    // per partition_list element, its first partition's in
    std::vector<size_t> seg_counts;  // per element
    std::vector<double> start_x;     // per element, its application's ray start
    bool template_seen = false;
};

int bundle_hit(struct ray_bundle *bundle, struct partition_bundle *pb) {
    auto *seen = static_cast<BundleSeen *>(pb->ap->a_uptr);
    seen->hit_calls++;
    seen->hits = pb->hits;
    seen->misses = pb->misses;
    seen->template_seen = pb->ap == &bundle->ap && bundle->uptr == pb;
    for (const struct zu_list *lp = pb->list->l.forw; lp != &pb->list->l; lp = lp->forw) {
        const auto *pl = reinterpret_cast<const struct partition_list *>(lp);
        seen->first_in.push_back(pl->part_head.pt_forw->pt_inhit->hit_dist);
        seen->seg_counts.push_back(count_segs(&pl->seg_head));
        seen->start_x.push_back(pl->ap->a_ray.r_pt[0]);
    }
    return 42;
}

int bundle_miss(struct ray_bundle *bundle) {
    static_cast<BundleSeen *>(bundle->ap.a_uptr)->miss_calls++;
    return 9;
}

class ShootRaysTest : public BundleTest {
  protected:
    void SetUp() override {
        BundleTest::SetUp();
        memset(&bundle_, 0, sizeof(bundle_));
        ZU_LIST_INIT(&bundle_.rays.l);
        bundle_.ap = ap_;
        bundle_.ap.a_hit = nullptr;
        bundle_.ap.a_miss = nullptr;
        bundle_.ap.a_uptr = &bseen_;
        bundle_.ap.a_ray = make_ray(1, 2, 3);
        bundle_.hit = bundle_hit;
        bundle_.miss = bundle_miss;
        bundle_.uptr = &marker_;
    }
    void TearDown() override {
        clear_rays();
        BundleTest::TearDown();
    }
    void clear_rays() {
        while (!ZU_LIST_IS_EMPTY(&bundle_.rays.l)) {
            struct zu_list *lp = bundle_.rays.l.forw;
            zu_list_dequeue(lp);
            delete reinterpret_cast<struct xrays *>(lp);
        }
    }
    void add(double x, double y, double z) {
        auto *xr = new xrays;
        memset(xr, 0, sizeof(*xr));
        xr->ray = make_ray(x, y, z);
        zu_list_insert(&bundle_.rays.l, &xr->l);
    }

    struct ray_bundle bundle_;
    BundleSeen bseen_;
    int marker_ = 0;
};

TEST_F(ShootRaysTest, HitsAreGatheredLatestFirst) {
    add(0, 5, 5);     // a at 10, b at 40
    add(0, 50, 5);    // misses the model
    add(-100, 5, 5);  // a at 110
    EXPECT_EQ(rt_shootrays(&bundle_), 42);
    EXPECT_EQ(bundle_.result, 42);
    EXPECT_EQ(bseen_.hit_calls, 1);
    EXPECT_EQ(bseen_.miss_calls, 0);
    EXPECT_EQ(bseen_.hits, 2);
    EXPECT_EQ(bseen_.misses, 1);
    EXPECT_TRUE(bseen_.template_seen);
    EXPECT_EQ(bseen_.start_x, (std::vector<double>{-100, 0}));
    ASSERT_EQ(bseen_.first_in.size(), 2u);
    EXPECT_NEAR(bseen_.first_in[0], 110, kTol);
    EXPECT_NEAR(bseen_.first_in[1], 10, kTol);
    EXPECT_EQ(bseen_.seg_counts, (std::vector<size_t>{2, 2}));

    // The template is as it was, but for its purpose; the bundle's own pointer is back too.
    EXPECT_STREQ(bundle_.ap.a_purpose, "bundled ray");
    EXPECT_EQ(bundle_.ap.a_hit, nullptr);
    EXPECT_EQ(bundle_.ap.a_miss, nullptr);
    EXPECT_EQ(bundle_.ap.a_uptr, &bseen_);
    EXPECT_EQ(bundle_.ap.a_ray.r_pt[0], 1.0);
    EXPECT_EQ(bundle_.uptr, &marker_);
    // Every gathered segment and partition went back to the resource.
    EXPECT_EQ(res_.re_segfree, res_.re_segget);
    EXPECT_EQ(res_.re_partfree, res_.re_partget);
    EXPECT_EQ(res_.re_nshootray, 3);
}

TEST_F(ShootRaysTest, NoHitCallsTheBundleMiss) {
    struct Case {
        const char *name;
        std::vector<double> ys;  // rays along X at these heights
        bool with_miss;
        int want;
    } cases[] = {
        {"empty list", {}, true, 9},
        {"every ray misses", {50, 15}, true, 9},
        {"no miss callback", {50}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (double y : c.ys) add(0, y, 5);
        bseen_ = BundleSeen();
        bundle_.miss = c.with_miss ? bundle_miss : nullptr;
        EXPECT_EQ(rt_shootrays(&bundle_), c.want);
        EXPECT_EQ(bseen_.hit_calls, 0);
        EXPECT_EQ(bseen_.miss_calls, c.with_miss ? 1 : 0);
        clear_rays();
    }
}

}  // namespace
