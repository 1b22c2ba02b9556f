// Shooting rays through prepared instances: hits and misses, the walk's stopping rules, solids
// shot once, the resource's counters and free lists, guard words and debug checks, the cell
// plot, the copying shot, the statistics totals, and a whole model written to a file and read
// back.

#include <dirent.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <tracer/comb.h>
#include <tracer/cut.h>
#include <tracer/functab.h>
#include <tracer/prim/arb8.h>
#include <tracer/prim/bot.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <tracer/wdb.h>
#include <unistd.h>
#include <zu/malloc.h>
#include <zu/vls.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "../db/db_fixture.h"
#include "model_file.h"
#include "shoot_rig.h"

namespace {

// Shoots single rays at models with known distances and checks what the callbacks, the application
// record and the resource's counters hold afterwards. The callbacks write into the Seen that
// a_uptr points at; each fixture's shoot() empties it, aims the ray and returns what rt_shootray
// returned. ShootTest replaces the built space partition with hand-made cells, so the number of
// solids shot is exact, while ShootModelFileTest goes through a file and keeps the partition made
// by preparation. Counters add up over the rays of a test unless they are cleared, and application
// settings such as a_onehit also stay until they are changed.
constexpr double kTol = 0.0005;

// One final partition as a hit callback saw it.
struct Part {
    std::string region;
    double in, out;
    // Nonzero when the in-hit's normal has to be reversed, as where a ray enters material by
    // leaving a subtracted solid.
    int inflip;
};

// What the callbacks of one shot saw.
struct Seen {
    int hits = 0;
    int misses = 0;
    size_t segments = 0;
    std::vector<Part> parts;
    std::vector<double> in_normal_x;  // X of each in-hit normal, flip applied
};

// Copies all it needs, because segments and partitions go back to the resource once the shot is
// over. The 1 it returns becomes the result of the shot and a_return.
int record_hit(struct application *ap, struct partition *head, struct seg *segs) {
    auto *seen = static_cast<Seen *>(ap->a_uptr);
    seen->hits++;
    for (struct zu_list *lp = segs->l.forw; lp != &segs->l; lp = lp->forw) seen->segments++;
    for (struct partition *pp = head->pt_forw; pp != head; pp = pp->pt_forw) {
        seen->parts.push_back({pp->pt_regionp ? pp->pt_regionp->reg_name : "?",
                               pp->pt_inhit->hit_dist, pp->pt_outhit->hit_dist, pp->pt_inflip});
        // The normal is computed on a copy, so the partition's own hit stays as the library left
        // it.
        struct hit h = *pp->pt_inhit;
        // A normal that can't be computed is left out, so in_normal_x may be shorter than parts;
        // check its size before pairing the two by index.
        if (rt_obj_norm(&h, pp->pt_inseg->seg_stp, &ap->a_ray) == 0)
            seen->in_normal_x.push_back(pp->pt_inflip ? -h.hit_normal[0] : h.hit_normal[0]);
    }
    return 1;
}

int record_miss(struct application *ap) {
    static_cast<Seen *>(ap->a_uptr)->misses++;
    // The value 7 tells a called miss callback apart from a hit (1) and from an absent callback
    // (0).
    return 7;
}

// Restores rt_debug at the end of a test.
class DebugWord {
  public:
    // The old bits are saved before the new ones are set. The enclosing braces decide which rays
    // run under debugging, and checks after them run with the former value again.
    explicit DebugWord(unsigned int bits) : saved_(rt_debug) { rt_debug = bits; }
    ~DebugWord() { rt_debug = saved_; }

  private:
    unsigned int saved_;
};

// Four boxes along X, a (10..20), b (40..60), c (70..80) and d (150..160), each a region,
// shot through three hand-made cells [10, 50] {a, b}, [50, 100] {b, c}, [100, 160] {d}.
class ShootTest : public ShootRig {
  protected:
    void SetUp() override {
        // The base SetUp zeroes the application and the resource, so it must run before the
        // callbacks are stored.
        ShootRig::SetUp();
        db_.box("a", {10, 0, 0}, {20, 10, 10});
        db_.box("b", {40, 0, 0}, {60, 10, 10});
        db_.box("c", {70, 0, 0}, {80, 10, 10});
        db_.box("d", {150, 0, 0}, {160, 10, 10});
        for (const char *r : {"a.r", "b.r", "c.r", "d.r"}) {
            std::string leaf = std::string("l ") + r[0];
            db_.region(r, leaf.c_str());
        }
        {
            // Captures the log lines of the preparation so that they stay out of the test output.
            LogCapture quiet;
            prepare({"a.r", "b.r", "c.r", "d.r"});
        }
        // This has to follow prepare(), which creates the instance and the solids that the cells
        // list by name. Box b crosses the plane x = 50 and so is listed in two cells.
        cells_along_x({10, 50, 100, 160}, {{"a", "b"}, {"b", "c"}, {"d"}});
        ap_.a_hit = record_hit;
        ap_.a_miss = record_miss;
        ap_.a_uptr = &seen_;
        ap_.a_logoverlap = nullptr;
    }

    int shoot(std::initializer_list<double> pt, std::initializer_list<double> dir) {
        seen_ = Seen();
        // The pointer is set anew for each shot because a test may have pointed a_uptr elsewhere
        // in between.
        ap_.a_uptr = &seen_;
        aim(pt, dir);
        return rt_shootray(&ap_);
    }

    std::vector<std::string> regions_hit() const {
        std::vector<std::string> out;
        for (const Part &p : seen_.parts) out.push_back(p.region);
        return out;
    }

    Seen seen_;
};

using Names = std::vector<std::string>;

TEST_F(ShootTest, ARayThroughTheModelHitsEverySolidOnce) {
    EXPECT_EQ(shoot({0, 5, 5}, {1, 0, 0}), 1);
    EXPECT_EQ(ap_.a_return, 1);
    EXPECT_EQ(seen_.hits, 1);
    EXPECT_EQ(seen_.misses, 0);
    ASSERT_EQ(regions_hit(), (Names{"/a.r", "/b.r", "/c.r", "/d.r"}));
    // The ray starts at x = 0 with unit direction, so the distances equal the x bounds of the
    // boxes.
    const double want[4][2] = {{10, 20}, {40, 60}, {70, 80}, {150, 160}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_NEAR(seen_.parts[i].in, want[i][0], kTol);
        EXPECT_NEAR(seen_.parts[i].out, want[i][1], kTol);
    }
    EXPECT_EQ(seen_.segments, 4u);
    // b lies in two cells and is shot in the first only.
    EXPECT_EQ(res_.re_shots, 4);
    EXPECT_EQ(res_.re_shot_hit, 4);
    // The one duplicate is b, met again in the second cell and skipped there.
    EXPECT_EQ(res_.re_ndup, 1);
    EXPECT_EQ(res_.re_nshootray, 1);
    EXPECT_EQ(res_.re_nmiss_model, 0);
    // The model-box span is left in the ray.
    EXPECT_NEAR(ap_.a_ray.r_min, 10, kTol);
    EXPECT_NEAR(ap_.a_ray.r_max, 160, kTol);
}

TEST_F(ShootTest, ARayStartingInsideASolidKeepsWhatLiesJustBehindIt) {
    EXPECT_EQ(shoot({11, 5, 5}, {1, 0, 0}), 1);
    ASSERT_EQ(regions_hit(), (Names{"/a.r", "/b.r", "/c.r", "/d.r"}));
    // Box a spans 10..20 and the ray starts at 11, so the partition runs from -1 to 9. An entry
    // behind the start must not be clipped to 0.
    EXPECT_NEAR(seen_.parts[0].in, -1, kTol);
    EXPECT_NEAR(seen_.parts[0].out, 9, kTol);
}

TEST_F(ShootTest, WhereTheWalkStops) {
    struct Case {
        const char *name;
        // A length of 0 sets no limit.
        double ray_length;
        int onehit;
        Names want;
        // Counts solids shot, not regions reported. The one-hit ray shoots both a and b, since
        // they share the first cell, yet reports a alone.
        int64_t shots;
    };
    const Case cases[] = {
        {"whole ray", 0, 0, {"/a.r", "/b.r", "/c.r", "/d.r"}, 4},
        // The first cell ends exactly at 50, which does not stop the walk; the second does.
        {"ray length 50", 50, 0, {"/a.r", "/b.r", "/c.r"}, 3},
        {"ray length 49.9", 49.9, 0, {"/a.r", "/b.r"}, 2},
        {"one hit", 0, 1, {"/a.r"}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ap_.a_ray_length = c.ray_length;
        ap_.a_onehit = c.onehit;
        // The resource keeps counting from ray to ray, so each case has to start from zero to
        // compare its own shots.
        rt_zero_res_stats(&res_);
        EXPECT_EQ(shoot({0, 5, 5}, {1, 0, 0}), 1);
        EXPECT_EQ(regions_hit(), c.want);
        EXPECT_EQ(res_.re_shots, c.shots);
    }
}

TEST_F(ShootTest, ARayMissingTheModelBoxCallsMissOnce) {
    EXPECT_EQ(shoot({0, 50, 5}, {1, 0, 0}), 7);
    EXPECT_EQ(ap_.a_return, 7);
    EXPECT_EQ(seen_.misses, 1);
    EXPECT_EQ(seen_.hits, 0);
    EXPECT_EQ(res_.re_nmiss_model, 1);
    EXPECT_EQ(res_.re_nshootray, 1);
    EXPECT_EQ(res_.re_shots, 0);
    EXPECT_EQ(res_.re_nempty_cells, 0);

    // Between the solids, inside the model box: the walk finds nothing to hit.
    EXPECT_EQ(shoot({30, 5, -5}, {0, 0, 1}), 7);
    // This is 1 again because shoot() starts with an empty Seen.
    EXPECT_EQ(seen_.misses, 1);
    // The counter still holds the 1 from the first ray. This second ray entered the model box and
    // missed only the solids, which doesn't count as missing the model.
    EXPECT_EQ(res_.re_nmiss_model, 1);

    // A null miss callback gives 0.
    ap_.a_miss = nullptr;
    EXPECT_EQ(shoot({0, 50, 5}, {1, 0, 0}), 0);
    EXPECT_EQ(ap_.a_return, 0);
}

TEST_F(ShootTest, SolidsOfInfiniteExtentAreShotWhenTheModelIsMissed) {
    union cutter *inf = &rtip_->i->rti_inf_box;
    inf->bn.bn_list =
        static_cast<struct soltab **>(zu_calloc(1, sizeof(struct soltab *), "bn_list"));
    // Any prepared solid will do for the list of infinite ones. Box a is really finite and the ray
    // passes it at y = 50, so it is shot, missed, and the miss callback's 7 comes back.
    inf->bn.bn_list[0] = solid("a");
    inf->bn.box_count = inf->bn.box_room = 1;
    EXPECT_EQ(shoot({0, 50, 5}, {1, 0, 0}), 7);
    // With solids of infinite extent present, passing the model box is no longer counted as a
    // model miss.
    EXPECT_EQ(res_.re_nmiss_model, 0);
    EXPECT_EQ(res_.re_shots, 1);
}

TEST_F(ShootTest, BoxTestsCullSolidsWhoseRowAsksForThem) {
    // b's row asks for a box test before its shot.
    static struct rt_functab boxed = OBJ[ID_ARB8];
    // The flag is set on a copy of the ARB8 row and only b is pointed at it, so the other boxes
    // keep being shot without a box test.
    boxed.ft_use_rpp = 1;
    struct soltab *b = solid("b");
    // Kept so that b has its own row again before the instance is freed.
    const struct rt_functab *own = b->st_meth;
    b->st_meth = &boxed;

    struct Case {
        const char *name;
        double pt[3], dir[3];
        // A pruned solid is not counted as shot. In the last case the second cell lists b and c
        // and the third lists d: b is pruned, leaving 2 shots.
        int64_t shots, pruned;
        const char *logged;
    };
    const Case cases[] = {
        {"box hit", {0, 5, 5}, {1, 0, 0}, 4, 0, "shooting b\n"},
        // Across the first cell between a and b: a is shot (and missed), b's box is missed.
        {"box missed", {30, 5, -5}, {0, 0, 1}, 1, 1, "rpp miss b\n"},
        // b's box ends 3 mm behind the start of a ray inside the second cell.
        {"box behind the start", {63, 5, 5}, {1, 0, 0}, 2, 1, "rpp skip b, dist_corr="},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_zero_res_stats(&res_);
        LogCapture log;
        {
            DebugWord debug(RT_DEBUG_SHOOT);
            testing::internal::CaptureStderr();  // cell bounds are printed there
            shoot({c.pt[0], c.pt[1], c.pt[2]}, {c.dir[0], c.dir[1], c.dir[2]});
            testing::internal::GetCapturedStderr();
        }
        EXPECT_EQ(res_.re_shots, c.shots);
        EXPECT_EQ(res_.re_prune_solrpp, c.pruned);
        EXPECT_NE(log.text().find(c.logged), std::string::npos) << log.text();
    }
    b->st_meth = own;
}

TEST_F(ShootTest, TinyDirectionComponentsBecomeZero) {
    EXPECT_EQ(shoot({0, 5, 5}, {1, 1e-40, -1e-39}), 1);
    EXPECT_EQ(ap_.a_ray.r_dir[1], 0.0);
    EXPECT_EQ(ap_.a_ray.r_dir[2], 0.0);
    EXPECT_EQ(ap_.a_inv_dir[0], 1.0);
    EXPECT_TRUE(isinf(ap_.a_inv_dir[1]) && ap_.a_inv_dir[1] > 0);
    // The component was -1e-39, yet its inverse must be positive infinity. That shows it was
    // replaced by +0, because 1 / -0 would be negative, and a comparison with 0.0 can't tell the
    // two zeros apart.
    EXPECT_TRUE(isinf(ap_.a_inv_dir[2]) && ap_.a_inv_dir[2] > 0);
    EXPECT_EQ(seen_.parts.size(), 4u);
}

TEST_F(ShootTest, ZeroMagicsAndNullResourceAreFilledIn) {
    ap_.a_magic = 0;
    ap_.a_ray.magic = 0;
    ap_.a_resource = nullptr;
    EXPECT_EQ(shoot({0, 5, 5}, {1, 0, 0}), 1);
    EXPECT_EQ(ap_.a_magic, RT_APPLICATION_MAGIC);
    EXPECT_EQ(ap_.a_ray.magic, RT_RAY_MAGIC);
    // The library's own resource is written back into the record, where later shots with the same
    // record find it.
    EXPECT_EQ(ap_.a_resource, &rt_uniresource);
    EXPECT_EQ(seen_.parts.size(), 4u);
    // The defaults of the overlap handlers stay in the record.
    EXPECT_NE(ap_.a_logoverlap, nullptr);
    EXPECT_NE(ap_.a_multioverlap, nullptr);
}

TEST_F(ShootTest, EverythingARayUsedGoesBackToTheResource) {
    shoot({0, 5, 5}, {1, 0, 0});
    // Equal counts of segments taken and returned mean that the ray kept none; the same holds for
    // partitions on the next line.
    EXPECT_EQ(res_.re_segfree, res_.re_segget);
    EXPECT_EQ(res_.re_partfree, res_.re_partget);
    // The ray leaves its solid bit vector and region table at the front of these lists for the
    // next ray to pick up.
    struct zu_list *bitv = res_.re_solid_bitv.forw;
    struct zu_list *table = res_.re_region_ptbl.forw;
    ASSERT_NE(bitv, &res_.re_solid_bitv);
    ASSERT_NE(table, &res_.re_region_ptbl);

    // The next ray takes the same bit vector and region table and puts them back.
    shoot({0, 5, 5}, {1, 0, 0});
    EXPECT_EQ(res_.re_solid_bitv.forw, bitv);
    EXPECT_EQ(res_.re_region_ptbl.forw, table);
    // A length of 1 after two rays shows reuse: a second allocation would have left two entries.
    EXPECT_EQ(zu_list_len(&res_.re_solid_bitv), 1);
    EXPECT_EQ(zu_list_len(&res_.re_region_ptbl), 1);
    EXPECT_EQ(res_.re_segfree, res_.re_segget);
    EXPECT_EQ(res_.re_partfree, res_.re_partget);
}

// A hit callback that shoots a second ray from inside the first one's callback.
int nested_hit(struct application *ap, struct partition *head, struct seg *segs) {
    // The copy keeps the outer ray's resource and its zero Y and Z direction, so both rays draw on
    // the same free lists while the outer one is still being reported.
    struct application inner = *ap;
    Seen inner_seen;
    inner.a_hit = record_hit;
    // A Seen of its own keeps the inner hit out of the outer ray's record.
    inner.a_uptr = &inner_seen;
    // From x = 100 boxes a, b and c lie behind, leaving only d at 150..160 ahead.
    inner.a_ray.r_pt[0] = 100;
    inner.a_ray.r_pt[1] = 5;
    inner.a_ray.r_pt[2] = 5;
    inner.a_ray.r_dir[0] = 1;
    inner.a_level = ap->a_level + 1;
    EXPECT_EQ(rt_shootray(&inner), 1);
    EXPECT_EQ(inner_seen.parts.size(), 1u);  // d only
    // The outer partitions are read after the inner shot, so this also shows that the inner ray
    // did not recycle them.
    return record_hit(ap, head, segs);
}

TEST_F(ShootTest, CallbacksMayShootFurtherRays) {
    ap_.a_hit = nested_hit;
    EXPECT_EQ(shoot({0, 5, 5}, {1, 0, 0}), 1);
    EXPECT_EQ(regions_hit(), (Names{"/a.r", "/b.r", "/c.r", "/d.r"}));
    EXPECT_EQ(res_.re_segfree, res_.re_segget);
    EXPECT_EQ(res_.re_partfree, res_.re_partget);
}

TEST_F(ShootTest, DirectionIsCheckedOnlyUnderDebugging) {
    // Without debugging a direction of length 2 is used as given: distances are halved.
    EXPECT_EQ(shoot({0, 5, 5}, {2, 0, 0}), 1);
    EXPECT_EQ(ap_.a_ray.r_dir[0], 2.0);
    ASSERT_FALSE(seen_.parts.empty());
    // Distances are multiples of the direction vector: with length 2 the side at x = 10 is reached
    // at 5.
    EXPECT_NEAR(seen_.parts[0].in, 5, kTol);

    LogCapture log;
    {
        DebugWord debug(RT_DEBUG_ALLRAYS);
        EXPECT_EQ(shoot({0, 5, 5}, {2, 0, 0}), 1);
    }
    // The corrected direction is written back into the record, and distances are true lengths
    // again: the same side now lies at 10.
    EXPECT_EQ(ap_.a_ray.r_dir[0], 1.0);
    EXPECT_NE(log.text().find("rt_shootray: non-unit dir vect (x0 y0 lvl0)\n"), std::string::npos);
    // The question mark stands in for a null a_purpose; the next test sets one and finds it
    // between the brackets. The CPU number comes from the resource registered as 1.
    EXPECT_NE(log.text().find("**********shootray cpu=1  0, 0 lvl=0 a_onehit=0 (?)\n"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("----------shootray cpu=1  0, 0 lvl=0 (?) HIT ret=1\n"),
              std::string::npos);
    EXPECT_NEAR(seen_.parts[0].in, 10, kTol);
}

TEST_F(ShootTest, AHitWithoutHitCallbackReturnsZero) {
    ap_.a_hit = nullptr;
    ap_.a_purpose = "probe";
    LogCapture log;
    {
        DebugWord debug(RT_DEBUG_ALLRAYS);
        EXPECT_EQ(shoot({0, 5, 5}, {1, 0, 0}), 0);
    }
    // A hit that has no callback is not handed to the miss callback; the shot just returns 0.
    EXPECT_EQ(seen_.misses, 0);
    EXPECT_NE(log.text().find("(probe) MISS (unexpected) ret=0\n"), std::string::npos)
        << log.text();
}

TEST_F(ShootTest, CorruptRequestsAreFatal) {
    struct Case {
        const char *name;
        // Each case damages one field of an otherwise good request, so the message can be traced
        // to that field.
        void (*spoil)(struct application *ap);
        unsigned int debug;
        const char *message;
    };
    const Case cases[] = {
        {"guard word 1", [](struct application *ap) { ap->a_zero1 = 1; }, 0,
         "corrupt application struct"},
        {"guard word 2", [](struct application *ap) { ap->a_zero2 = 3; }, 0,
         "corrupt application struct"},
        {"application magic", [](struct application *ap) { ap->a_magic = 1234; }, 0, "bad pointer"},
        {"ray magic", [](struct application *ap) { ap->a_ray.magic = 1234; }, 0, "bad pointer"},
        {"zero direction under debugging", [](struct application *ap) { ap->a_ray.r_dir[0] = 0; },
         RT_DEBUG_ARB8, "rt_shootray:  zero length dir vector"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        aim({0, 5, 5}, {1, 0, 0});
        // The copy leaves the fixture's application intact for the next case.
        struct application ap = ap_;
        c.spoil(&ap);
        // The statement runs in a child process, so the rt_debug value set in it never reaches
        // this one and needs no DebugWord.
        EXPECT_DEATH(
            {
                rt_debug = c.debug;
                rt_shootray(&ap);
            },
            c.message);
    }
}

TEST_F(ShootTest, CellPlotsAreWrittenUnderAdvanceDebugging) {
    ScratchDir dir;
    // The plots go to the current directory, so the test moves into a scratch one. With a null
    // buffer getcwd allocates the path, which is freed at the end.
    char *old = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.path("").c_str()), 0);

    LogCapture log;
    {
        DebugWord debug(RT_DEBUG_ADVANCE);
        shoot({0, 5, 5}, {1, 0, 0});
    }
    // One plot per non-empty cell, each announced.
    std::vector<std::string> written;
    for (size_t at = log.text().find("wrote cell"); at != std::string::npos;
         at = log.text().find("wrote cell", at + 1)) {
        const size_t end = log.text().find('\n', at);
        // Skipping the 6 characters of "wrote " leaves the file name up to the line's end.
        written.push_back(log.text().substr(at + 6, end - at - 6));
    }
    ASSERT_EQ(written.size(), 3u) << log.text();
    struct stat st;
    for (const std::string &name : written) {
        ASSERT_EQ(stat(name.c_str(), &st), 0) << name;
        EXPECT_GT(st.st_size, 0) << name;
    }

    // A symbolic link planted under the next plot's name is not followed.
    const int next = atoi(written.back().c_str() + 4) + 1;
    const std::string target = dir.path("target");
    // The number after "cell" goes on counting from ray to ray: if the last plot was cell7.plot3,
    // the link is planted as cell8.plot3.
    const std::string link = "cell" + std::to_string(next) + ".plot3";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    {
        DebugWord debug(RT_DEBUG_ADVANCE);
        testing::internal::CaptureStderr();
        shoot({0, 5, 5}, {1, 0, 0});
        testing::internal::GetCapturedStderr();
    }
    // The target was never created by the test, so stat succeeds only if a plot was written
    // through the link.
    EXPECT_NE(stat(target.c_str(), &st), 0);

    // The working directory belongs to the whole process, so it must be put back for the tests
    // that follow.
    ASSERT_EQ(chdir(old), 0);
    free(old);
}

TEST_F(ShootTest, SimpleShotReturnsADetachedCopy) {
    struct Case {
        const char *name;
        double pt[3], dir[3];
        Names want;
    };
    const Case cases[] = {
        {"forward through three", {30, 5, 5}, {1, 0, 0}, {"/b.r", "/c.r", "/d.r"}},
        {"backwards through one", {30, 5, 5}, {-1, 0, 0}, {"/a.r"}},
        {"missing", {0, 50, 5}, {1, 0, 0}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What a_hit sees of the same ray.
        shoot({c.pt[0], c.pt[1], c.pt[2]}, {c.dir[0], c.dir[1], c.dir[2]});
        // Copied out of seen_ so that the detached chain can be compared with what the callback
        // was given for the same ray.
        const std::vector<Part> seen = seen_.parts;

        auto logoverlap = ap_.a_logoverlap;
        const point_t pt = {c.pt[0], c.pt[1], c.pt[2]};
        const vect_t dir = {c.dir[0], c.dir[1], c.dir[2]};
        struct partition *first = rt_shootray_simple(&ap_, pt, dir);
        // The simple shot works through callbacks of its own, and must put the caller's three
        // handlers back before it returns.
        EXPECT_EQ(ap_.a_hit, record_hit);
        EXPECT_EQ(ap_.a_miss, record_miss);
        EXPECT_EQ(ap_.a_logoverlap, logoverlap);
        // Unlike the handlers, a_uptr is left pointing at the result, or null after a miss, which
        // is why the loop resets it to seen_ at its end.
        EXPECT_EQ(static_cast<void *>(first), ap_.a_uptr);

        Names got;
        size_t i = 0;
        struct partition *prev = nullptr;
        // The chain ends in null at both ends and has no head node, unlike the ring a hit callback
        // is given.
        for (struct partition *pp = first; pp;) {
            EXPECT_EQ(pp->pt_magic, PT_MAGIC);
            EXPECT_EQ(pp->pt_back, prev);
            // The segments have gone back to the resource by now, so the copies must not refer to
            // them; the ray pointer in the hit is cleared too.
            EXPECT_EQ(pp->pt_inseg, nullptr);
            EXPECT_EQ(pp->pt_inhit->hit_rayp, nullptr);
            got.push_back(pp->pt_regionp->reg_name);
            if (i < seen.size()) {
                EXPECT_EQ(pp->pt_inhit->hit_dist, seen[i].in);
                EXPECT_EQ(pp->pt_outhit->hit_dist, seen[i].out);
            }
            i++;
            prev = pp;
            // The link is read before the partition holding it is freed. The caller owns the
            // partition and both of its hits.
            struct partition *next = pp->pt_forw;
            zu_free(pp->pt_inhit, "hit");
            zu_free(pp->pt_outhit, "hit");
            zu_free(pp, "partition");
            pp = next;
        }
        EXPECT_EQ(got, c.want);
        ap_.a_uptr = &seen_;
    }
}

TEST_F(ShootTest, ResourceCountersAddUpInTheInstance) {
    shoot({0, 5, 5}, {1, 0, 0});
    shoot({0, 50, 5}, {1, 0, 0});
    // The piece and prune counters are set by hand, with values that make each sum below show
    // which fields went into it.
    res_.re_piece_shots = 5;
    res_.re_piece_shot_hit = 2;
    res_.re_piece_shot_miss = 3;
    res_.re_piece_ndup = 4;
    res_.re_prune_solrpp = 6;
    // The instance may already hold totals, so only the differences from this snapshot are
    // compared.
    const rt_i_stats before = rtip_->stats;
    rt_add_res_stats(rtip_, &res_);
    EXPECT_EQ(rtip_->stats.nrays - before.nrays, 2u);
    EXPECT_EQ(rtip_->stats.nmiss_model - before.nmiss_model, 1u);
    EXPECT_EQ(rtip_->stats.nshots - before.nshots, 4u + 5u);
    EXPECT_EQ(rtip_->stats.nhits - before.nhits, 4u + 2u);
    // Misses are shots less hits, 4 - 4 = 0, plus the 3 piece misses.
    EXPECT_EQ(rtip_->stats.nmiss - before.nmiss, 0u + 3u);
    EXPECT_EQ(rtip_->stats.ndup - before.ndup, 1u + 4u);
    EXPECT_EQ(rtip_->stats.nmiss_solid - before.nmiss_solid, 6u);
    // Adding a resource also clears it, so that adding it twice can't count the same rays twice.
    EXPECT_EQ(res_.re_nshootray, 0);
    EXPECT_EQ(res_.re_piece_ndup, 0);

    // The library's resource stands in for a null one; a second call adds nothing.
    rt_uniresource.re_nshootray = 3;
    rt_uniresource.re_nempty_cells = 2;
    const rt_i_stats mid = rtip_->stats;
    rt_add_res_stats(rtip_, nullptr);
    EXPECT_EQ(rtip_->stats.nrays - mid.nrays, 3u);
    EXPECT_EQ(rtip_->stats.nempty_cells - mid.nempty_cells, 2u);
    EXPECT_EQ(rt_uniresource.re_nshootray, 0);
    rt_add_res_stats(rtip_, nullptr);
    // Still 3 and not 6, because the first call had cleared the library's resource.
    EXPECT_EQ(rtip_->stats.nrays - mid.nrays, 3u);
}

// The whole road: a model written to a file with the database writer, read back read-only,
// loaded, prepared and shot.
class ShootModelFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.path("model.g");
        struct rt_wdb *wdbp = wdb_fopen(path_.c_str());
        ASSERT_NE(wdbp, nullptr);
        // The cube is a solid mesh when meshes can be shot, else an ARB8.
        if (OBJ[ID_BOT].ft_shot && OBJ[ID_BOT].ft_prep)
            put_mesh_cube(wdbp, "cube.s", {0, 0, 0}, {10, 10, 10});
        else
            put_box(wdbp, "cube.s", {0, 0, 0}, {10, 10, 10});
        // The hole reaches one unit past the cube at both ends in Z, so it cuts right through
        // without sharing a face with it.
        put_box(wdbp, "hole.s", {4, 4, -1}, {6, 6, 11});
        put_box(wdbp, "plate.s", {20, 0, 0}, {21, 10, 10});
        put_comb(wdbp, "part.r", "- {l cube.s} {l hole.s}", true);
        put_comb(wdbp, "plate.r", "l plate.s", true);
        // The top object is a plain combination, not a region, and its name leads the region
        // paths, as in "/all/part.r".
        put_comb(wdbp, "all", "u {l part.r} {l plate.r}", false);
        // The writer is closed before the same file is opened for reading.
        wdb_close(wdbp);

        rtip_ = rt_dirbuild(path_.c_str(), nullptr, 0);
        ASSERT_NE(rtip_, nullptr);
        ASSERT_EQ(rt_gettree(rtip_, "all"), 0);
        rt_prep_parallel(rtip_, 1);
        // The resource stays null, so these rays count in rt_uniresource, which the last check of
        // the test reads.
        memset(&ap_, 0, sizeof(ap_));
        ap_.a_rt_i = rtip_;
        ap_.a_hit = record_hit;
        ap_.a_miss = record_miss;
        ap_.a_uptr = &seen_;
    }
    void TearDown() override {
        // The instance is still null if SetUp stopped at an early assertion.
        if (rtip_) rt_free_rti(rtip_);
    }

    int shoot(std::initializer_list<double> pt, std::initializer_list<double> dir) {
        seen_ = Seen();
        std::copy(pt.begin(), pt.end(), ap_.a_ray.r_pt);
        std::copy(dir.begin(), dir.end(), ap_.a_ray.r_dir);
        return rt_shootray(&ap_);
    }

    ScratchDir dir_;
    std::string path_;
    struct rt_i *rtip_ = nullptr;
    struct application ap_;
    Seen seen_;
};

TEST_F(ShootModelFileTest, RaysThroughAModelReadFromAFile) {
    EXPECT_EQ(shoot({-5, 4.5, 3}, {1, 0, 0}), 1);
    ASSERT_EQ(seen_.parts.size(), 3u);
    // Starting at x = -5 adds 5 to each bound: the cube 0..10 becomes 5..15, the hole 4..6 takes
    // out 9..11, and the plate 20..21 becomes 25..26. The line y = 4.5 runs inside the hole's
    // 4..6.
    const Part want[3] = {
        {"/all/part.r", 5, 9, 0}, {"/all/part.r", 11, 15, 1}, {"/all/plate.r", 25, 26, 0}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen_.parts[i].region, want[i].region);
        EXPECT_NEAR(seen_.parts[i].in, want[i].in, kTol);
        EXPECT_NEAR(seen_.parts[i].out, want[i].out, kTol);
    }
    // The second part begins where the ray leaves the hole: its in-normal, flipped, faces -X.
    EXPECT_NE(seen_.parts[1].inflip, 0);
    ASSERT_EQ(seen_.in_normal_x.size(), 3u);
    // The surface at x = 6 belongs to the hole, whose outward normal is +X; the flip turns it to
    // -X, facing the incoming ray as any entry should.
    EXPECT_NEAR(seen_.in_normal_x[1], -1.0, kTol);
    EXPECT_NEAR(seen_.in_normal_x[0], -1.0, kTol);

    ap_.a_onehit = 1;
    EXPECT_EQ(shoot({-5, 4.5, 3}, {1, 0, 0}), 1);
    // Only the stretch before the hole is reported, although the same region goes on behind it.
    ASSERT_EQ(seen_.parts.size(), 1u);
    EXPECT_NEAR(seen_.parts[0].in, 5, kTol);
    EXPECT_NEAR(seen_.parts[0].out, 9, kTol);
    // The setting stays in the application between shots, so it is cleared for the rays below.
    ap_.a_onehit = 0;

    // Down the hole: the cube is there, but nothing is left of it along this ray.
    EXPECT_EQ(shoot({4.5, 5.2, -5}, {0, 0, 1}), 7);
    // A solid was hit on the way, but since the hole covers the cube's whole height no partition
    // remains, and the ray counts as a miss.
    EXPECT_EQ(seen_.misses, 1);

    // The library's resource is shared by the whole process and may hold counts from earlier rays,
    // so the change is compared and not the total.
    const int64_t before = rt_uniresource.re_nmiss_model;
    EXPECT_EQ(shoot({-5, 4.5, 20}, {1, 0, 0}), 7);
    EXPECT_EQ(seen_.misses, 1);
    EXPECT_EQ(rt_uniresource.re_nmiss_model, before + 1);
}

}  // namespace
