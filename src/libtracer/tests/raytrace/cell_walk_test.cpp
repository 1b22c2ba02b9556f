// Walking a ray through the cells of a space partition: the order and span of the cells, probes
// on split planes, axis-parallel rays, pushes past cells met again or missed, the infinite-solids
// box after the model, corrupt trees, and the n-th cell of a ray.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/cut.h>
#include <tracer/raytrace.h>
#include <tracer/shoot.h>
#include <zu/malloc.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "shoot_rig.h"

namespace {

constexpr double kEps = 1e-6;

// Three unit-high boxes along X inside a model box of (0, 0, 0)..(50, 10, 10), with four cells
// [0, 10] {a}, [10, 20] {}, [20, 30] {b}, [30, 50] {c}.
class CellWalkTest : public ShootRig {
  protected:
    void SetUp() override {
        ShootRig::SetUp();
        db_.box("a", {0, 0, 0}, {10, 10, 10});
        db_.box("b", {20, 0, 0}, {30, 10, 10});
        db_.box("c", {40, 0, 0}, {50, 10, 10});
        db_.region("a.r", "l a");
        db_.region("b.r", "l b");
        db_.region("c.r", "l c");
        {
            LogCapture quiet;
            prepare({"a.r", "b.r", "c.r"});
        }
        cells_along_x({0, 10, 20, 30, 50}, {{"a"}, {}, {"b"}, {"c"}});
    }

    // Fills the walk state for the application's ray as the shooter does; false when the ray
    // misses the model box.
    bool start_walk(struct rt_shootray_status *ss) {
        memset(ss, 0, sizeof(*ss));
        ss->ap = &ap_;
        for (int k = 0; k < 3; k++) {
            const double c = ap_.a_ray.r_dir[k];
            ss->rstep[k] = c > 0 ? 1 : (c < 0 ? -1 : 0);
            ss->inv_dir[k] = c != 0 ? 1.0 / c : INFINITY;
        }
        if (!rt_in_rpp(&ap_.a_ray, ss->inv_dir, rtip_->rti_model_min, rtip_->rti_model_max))
            return false;
        ss->model_start = ap_.a_ray.r_min;
        ss->model_end = ap_.a_ray.r_max;
        ss->box_start = fmax(ap_.a_ray.r_min, BACKING_DIST);
        ss->box_end = ap_.a_ray.r_max;
        ss->newray = ap_.a_ray;
        ss->curcut = &rtip_->i->rti_cut_head;
        for (int k = 0; k < 3; k++) {
            ss->curmin[k] = rtip_->rti_model_min[k];
            ss->curmax[k] = rtip_->rti_model_max[k];
        }
        ss->odist_corr = ss->obox_start = ss->obox_end = -99;
        return true;
    }

    struct Step {
        double lo_x;  // the cell's lower X bound
        double start, end;
    };

    // Every cell of the walk with its span, until the walk ends.
    std::vector<Step> walk() {
        std::vector<Step> steps;
        struct rt_shootray_status ss;
        if (!start_walk(&ss)) return steps;
        while (const union cutter *cp = rt_advance_to_next_cell(&ss)) {
            steps.push_back({cp->bn.box_lo[0], ss.box_start, ss.box_end});
            // The cell-local ray starts at the probe that found the cell.
            EXPECT_NEAR(ss.newray.r_pt[0], ap_.a_ray.r_pt[0] + ss.dist_corr * ap_.a_ray.r_dir[0],
                        kEps);
            EXPECT_NEAR(ss.box_start, ss.dist_corr + ss.newray.r_min, kEps);
            EXPECT_EQ(ss.lastcut, cp);
            if (steps.size() > 10) break;
            ss.box_start = ss.box_end;
        }
        return steps;
    }

    // A walk state whose last cell is the single box node at the root, so that every probe
    // meets it again and is pushed.
    void start_pushing(struct rt_shootray_status *ss, double box_end, double model_end) {
        set_partition(cell(0, 50, {"a"}));
        aim({-1, 5, 5}, {1, 0, 0});
        ASSERT_TRUE(start_walk(ss));
        ss->curmax[0] = 1e12;  // keep the probe inside the walked box however far it is pushed
        ss->lastcut = &rtip_->i->rti_cut_head;
        ss->box_start = ss->box_end = box_end;
        ss->model_end = model_end;
    }
};

TEST_F(CellWalkTest, CellsComeInRayOrderWithTheirSpans) {
    struct Case {
        const char *name;
        double pt[3], dir[3];
        std::vector<Step> want;
    };
    const Case cases[] = {
        {"forward from outside",
         {-5, 5, 5},
         {1, 0, 0},
         {{0, 5, 15}, {10, 15, 25}, {20, 25, 35}, {30, 35, 55}}},
        {"backward from outside",
         {55, 5, 5},
         {-1, 0, 0},
         {{30, 5, 25}, {20, 25, 35}, {10, 35, 45}, {0, 45, 55}}},
        // Cells behind the start are entered from 2 mm behind it: [10, 20] spans -13..-3.
        {"starting inside", {23, 5, 5}, {1, 0, 0}, {{20, -3, 7}, {30, 7, 27}}},
        {"oblique", {-5, 5, 5}, {0.8, 0.6, 0}, {{0, 6.25, 8.3333333333}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        aim({c.pt[0], c.pt[1], c.pt[2]}, {c.dir[0], c.dir[1], c.dir[2]});
        std::vector<Step> got = walk();
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); i++) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].lo_x, c.want[i].lo_x);
            EXPECT_NEAR(got[i].start, c.want[i].start, 0.001);
            EXPECT_NEAR(got[i].end, c.want[i].end, 0.001);
        }
    }
}

TEST_F(CellWalkTest, AxisParallelRaysStayInTheirSlab) {
    // A ray along Y on the split plane x = 20 belongs to the cell above the split.
    aim({20, -5, 5}, {0, 1, 0});
    std::vector<Step> got = walk();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].lo_x, 20);
    EXPECT_NEAR(got[0].start, 5, 0.001);
    EXPECT_NEAR(got[0].end, 15, 0.001);

    // Once the probe's coordinate on a still axis is outside the model box, the walk is over.
    struct rt_shootray_status ss;
    aim({5, -5, 5}, {0, 1, 0});
    ASSERT_TRUE(start_walk(&ss));
    ss.curmax[0] = 4;
    EXPECT_EQ(rt_advance_to_next_cell(&ss), nullptr);
    EXPECT_EQ(ss.curcut, nullptr);
}

TEST_F(CellWalkTest, ACellMetAgainPushesTheProbeByTheDistanceTravelled) {
    struct Case {
        const char *name;
        double box_end, model_end;
        double want_start, want_end;
    };
    const Case cases[] = {
        {"short distances push by 1 mm", 0.3, 1.0, 1.3, 2.3},
        {"far distances push by about the distance", 100, 150, 200, 300},
        {"behind the start pushes by 1 mm", -1.5, -1.0, -0.5, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        struct rt_shootray_status ss;
        start_pushing(&ss, c.box_end, c.model_end);
        // The push leaves the model at once: nothing more to walk.
        EXPECT_EQ(rt_advance_to_next_cell(&ss), nullptr);
        EXPECT_NEAR(ss.box_start, c.want_start, 1e-9);
        EXPECT_NEAR(ss.box_end, c.want_end, 1e-9);
    }
}

TEST_F(CellWalkTest, AFourthPushInARowAbortsTheRay) {
    struct rt_shootray_status ss;
    start_pushing(&ss, 0.3, 1e9);
    ap_.a_x = 7;
    ap_.a_y = 9;
    LogCapture log;
    EXPECT_EQ(rt_advance_to_next_cell(&ss), nullptr);
    EXPECT_NE(log.text().find("rt_advance_to_next_cell(): INTERNAL ERROR: infinite loop aborted, "
                              "ray 7, 9 truncated\n"),
              std::string::npos)
        << log.text();
    // 0.3 -> 1.3/2.3 -> 4.6/6.9 -> 13.8/20.7 -> 41.4/62.1, then given up.
    EXPECT_NEAR(ss.box_start, 41.4, 1e-9);
}

TEST_F(CellWalkTest, AMissedCellIsReportedAndPushedPast) {
    // The cell below x = 25 claims a Y range the ray never reaches.
    union cutter *below = cell(0, 25, {"a"});
    below->bn.box_lo[1] = 50;
    below->bn.box_hi[1] = 60;
    set_partition(cut(0, 25, below, cell(25, 50, {"b"})));
    aim({-5, 5, 5}, {1, 0, 0});
    struct rt_shootray_status ss;
    ASSERT_TRUE(start_walk(&ss));
    LogCapture log;
    EXPECT_EQ(rt_advance_to_next_cell(&ss), nullptr);
    EXPECT_NE(log.text().find("rt_advance_to_next_cell():  MISSED BOX\nrmin, rmax("),
              std::string::npos)
        << log.text();
}

TEST_F(CellWalkTest, InfiniteSolidsBoxFollowsTheModelOnce) {
    union cutter *inf = &rtip_->i->rti_inf_box;
    inf->bn.bn_list =
        static_cast<struct soltab **>(zu_calloc(1, sizeof(struct soltab *), "bn_list"));
    inf->bn.bn_list[0] = solid("a");
    inf->bn.box_count = inf->bn.box_room = 1;

    aim({-5, 5, 5}, {1, 0, 0});
    struct rt_shootray_status ss;
    ASSERT_TRUE(start_walk(&ss));
    int cells = 0;
    const union cutter *cp;
    while ((cp = rt_advance_to_next_cell(&ss)) != nullptr && cp != inf) {
        cells++;
        ss.box_start = ss.box_end;
    }
    EXPECT_EQ(cells, 4);
    EXPECT_EQ(cp, inf);
    EXPECT_EQ(rt_advance_to_next_cell(&ss), nullptr);
    EXPECT_EQ(rt_advance_to_next_cell(&ss), nullptr);  // an ended walk stays ended
}

TEST_F(CellWalkTest, CorruptTreesAreFatal) {
    aim({-5, 5, 5}, {1, 0, 0});
    struct rt_shootray_status ss;
    ASSERT_TRUE(start_walk(&ss));
    union cutter bad;
    memset(&bad, 0, sizeof(bad));
    bad.cut_type = 7;
    ss.curcut = &bad;
    EXPECT_DEATH(rt_advance_to_next_cell(&ss),
                 "rt_advance_to_next_cell: unknown high-level cutnode");

    union cutter node;
    memset(&node, 0, sizeof(node));
    node.cut_type = CUT_CUTNODE;
    node.cn.cn_axis = 0;
    node.cn.cn_split = 25;
    node.cn.cn_below = &bad;
    node.cn.cn_above = &bad;
    ss.curcut = &node;
    EXPECT_DEATH(rt_advance_to_next_cell(&ss), "rt_advance_to_next_cell: unknown spt node");
}

TEST_F(CellWalkTest, CellNOnRay) {
    union cutter *inf = &rtip_->i->rti_inf_box;
    struct Case {
        const char *name;
        double pt[3], dir[3];
        bool infinite;  // the infinite-solids box lists a solid
        int n;
        double want_lo_x;  // NAN: no cell; INFINITY: the infinite box
    };
    const Case cases[] = {
        {"n 0 is the first cell", {-5, 5, 5}, {1, 0, 0}, false, 0, 0},
        {"n 1 is the first cell", {-5, 5, 5}, {1, 0, 0}, false, 1, 0},
        {"n 3", {-5, 5, 5}, {1, 0, 0}, false, 3, 20},
        {"n 4 is the last cell", {-5, 5, 5}, {1, 0, 0}, false, 4, 30},
        {"beyond the last cell", {-5, 5, 5}, {1, 0, 0}, false, 5, NAN},
        {"the infinite box counts as one more", {-5, 5, 5}, {1, 0, 0}, true, 5, INFINITY},
        {"beyond the infinite box", {-5, 5, 5}, {1, 0, 0}, true, 6, NAN},
        {"pointing away", {-5, 5, 5}, {-1, 0, 0}, false, 0, NAN},
        {"pointing away, infinite box at n 0", {-5, 5, 5}, {-1, 0, 0}, true, 0, INFINITY},
        {"pointing away, infinite box not at n 1", {-5, 5, 5}, {-1, 0, 0}, true, 1, NAN},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.infinite && !inf->bn.bn_list) {
            inf->bn.bn_list =
                static_cast<struct soltab **>(zu_calloc(1, sizeof(struct soltab *), "bn_list"));
            inf->bn.bn_list[0] = solid("a");
            inf->bn.box_room = 1;
        }
        inf->bn.box_count = c.infinite ? 1 : 0;
        aim({c.pt[0], c.pt[1], c.pt[2]}, {c.dir[0], c.dir[1], c.dir[2]});
        // Without a resource of its own the query uses the library's.
        ap_.a_resource = nullptr;
        const union cutter *cp = rt_cell_n_on_ray(&ap_, c.n);
        EXPECT_EQ(ap_.a_resource, &rt_uniresource);
        if (isnan(c.want_lo_x)) {
            EXPECT_EQ(cp, nullptr);
        } else if (isinf(c.want_lo_x)) {
            EXPECT_EQ(cp, inf);
        } else {
            ASSERT_NE(cp, nullptr);
            ASSERT_EQ(cp->cut_type, CUT_BOXNODE);
            EXPECT_EQ(cp->bn.box_lo[0], c.want_lo_x);
        }
    }
    inf->bn.box_count = inf->bn.bn_list ? 1 : 0;
}

TEST_F(CellWalkTest, CellNOnRayRefusesACorruptApplication) {
    aim({-5, 5, 5}, {1, 0, 0});
    ap_.a_zero2 = 1;
    EXPECT_DEATH(rt_cell_n_on_ray(&ap_, 1), "corrupt application struct");
}

}  // namespace
