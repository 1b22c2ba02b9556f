// Displacement maps measured and mirrored: exact volume and area, the mirror matrix, the
// wireframe, and the ray-sampled estimates of a map whose heights are a database object.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/crofton.h>
#include <tracer/mirror.h>
#include <tracer/plot.h>
#include <tracer/prim/dsp.h>
#include <zg/tol.h>
#include <zn/mat.h>
#include <zn/vmath.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

#include "dsp_fixture.h"

namespace {

TEST(DspMeasure, VolumeAndArea) {
    const std::vector<double> scale2 = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    const std::vector<double> half = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2};
    struct Case {
        const char *name;
        Heights h;
        char cut;
        std::vector<double> stom;
        double volume, area;
    } cases[] = {
        {"level 10", {10, 10, 10, 10}, 'l', identity16(), 10, 42},
        {"level 10 scaled by 2", {10, 10, 10, 10}, 'L', scale2, 80, 168},
        {"level 10 at half size", {10, 10, 10, 10}, 'l', half, 10.0 / 8, 42.0 / 4},
        {"plane cut l", {2, 4, 4, 6}, 'l', identity16(), 4, 20},
        {"plane cut L", {2, 4, 4, 6}, 'L', identity16(), 4, 20},
        {"one corner, cut l", {6, 0, 0, 0}, 'l', identity16(), 2, NAN},
        {"one corner, cut L", {6, 0, 0, 0}, 'L', identity16(), 1, NAN},
    };
    DspDb db;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A file of its own per case: the mapped-file cache keeps an image per path.
        const std::string file = std::string(c.name) + ".dsp";
        db.write_heights(file, c.h);
        rt_db_internal ip;
        ASSERT_EQ(db.import(&ip, dsp_body(2, 2, file, 'f', c.cut, 0, c.stom)), 0);
        fastf_t vol = -1, area = -1;
        rt_dsp_volume(&vol, &ip);
        rt_dsp_surf_area(&area, &ip);
        EXPECT_NEAR(vol, c.volume, 1e-12);
        if (!isnan(c.area)) {
            EXPECT_NEAR(area, c.area, 1e-12);
        }
        rt_db_free_internal(&ip);
    }
}

// Over a larger map, the cut-dependent top matches the cut-independent sides: the exact volume
// agrees with the volume the rays see, cell by cell.
TEST(DspMeasure, AdaptiveVolumeMatchesTheRays) {
    DspDb db;
    const Heights h = {0, 9, 1, 7, 3, 5, 8, 2, 6, 4, 0, 9};  // 4 x 3
    DspSolid s(db, 4, 3, h, 'a');
    fastf_t vol = 0;
    rt_dsp_volume(&vol, &s.ip);
    // Integrate vertical chords over a fine grid of rays.
    const int n = 300;
    double sum = 0;
    for (int i = 0; i < n; i++) {
        for (int j = 0; j < n; j++) {
            const point_t pt = {3.0 * (i + 0.5) / n, 2.0 * (j + 0.5) / n, 100};
            const vect_t down = {0, 0, -1};
            for (const ShotSeg &g : s.shoot(pt, down)) sum += g.out - g.in;
        }
    }
    EXPECT_NEAR(sum * 6.0 / (n * n), vol, 1e-3);
}

TEST(DspMeasure, NothingWithoutHeights) {
    DspDb db;
    rt_db_internal ip;
    ASSERT_EQ(db.import(&ip, dsp_body(2, 2, "absent.dsp")), 0);
    fastf_t vol = -1, area = -1;
    rt_dsp_volume(&vol, &ip);
    rt_dsp_surf_area(&area, &ip);
    EXPECT_EQ(vol, 0.0);
    EXPECT_EQ(area, 0.0);
    rt_dsp_volume(nullptr, &ip);
    rt_dsp_surf_area(nullptr, &ip);
    rt_db_free_internal(&ip);
}

TEST(DspMirror, ReflectsThePlacement) {
    DspDb db;
    db.write_heights("m.dsp", {1, 2, 3, 4});
    const std::vector<double> stom = {1, 0, 0, 3, 0, 2, 0, 4, 0, 0, 1, 5, 0, 0, 0, 1};
    struct Case {
        const char *name;
        point_t pt;
        vect_t n;
        point_t origin;  // image of the solid origin (3, 4, 5)
    } cases[] = {
        {"x = 0", {0, 0, 0}, {1, 0, 0}, {-3, 4, 5}},
        {"z = 0", {0, 0, 0}, {0, 0, 1}, {3, 4, -5}},
        {"x = 5", {5, 0, 0}, {1, 0, 0}, {7, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rt_db_internal ip;
        ASSERT_EQ(db.import(&ip, dsp_body(2, 2, "m.dsp", 'f', 'l', 0, stom)), 0);
        vect_t n;
        VMOVE(n, c.n);
        ASSERT_EQ(rt_mirror(db.dbip, &ip, c.pt, n), &ip);
        const rt_dsp_internal *d = static_cast<const rt_dsp_internal *>(ip.idb_ptr);
        point_t o = {0, 0, 0}, img;
        MAT4X3PNT(img, d->dsp_stom, o);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(img[i], c.origin[i], 1e-12) << i;
        // The inverse follows, and the volume is kept.
        mat_t prod;
        zn_mat_mul(prod, d->dsp_mtos, d->dsp_stom);
        for (int i = 0; i < 16; i++) EXPECT_NEAR(prod[i], i % 5 == 0 ? 1.0 : 0.0, 1e-12) << i;
        fastf_t vol = 0;
        rt_dsp_volume(&vol, &ip);
        EXPECT_NEAR(vol, 2 * (2 * 1 + 2 + 3 + 2 * 4) / 6.0, 1e-12);
        rt_db_free_internal(&ip);
    }
}

TEST(DspPlot, CommandCounts) {
    DspDb db;
    int serial = 0;
    auto draw = [&](uint32_t xcnt, uint32_t ycnt, const Heights &h, const zg_tess_tol *ttol,
                    std::vector<std::pair<int, std::vector<double>>> *cmds) {
        const std::string file = "p" + std::to_string(serial++) + ".dsp";
        db.write_heights(file, h);
        rt_db_internal ip;
        ASSERT_EQ(db.import(&ip, dsp_body(xcnt, ycnt, file)), 0);
        zu_list head;
        ZU_LIST_INIT(&head);
        EXPECT_EQ(rt_dsp_plot(&head, &ip, ttol, nullptr, nullptr), 0);
        zv_vlist *vp;
        ZU_LIST_FOR(vp, zv_vlist, &head) {
            for (size_t i = 0; i < vp->nused; i++)
                cmds->push_back({vp->cmd[i], {vp->pt[i][0], vp->pt[i][1], vp->pt[i][2]}});
        }
        zv_vlist_cleanup(&head);
        rt_db_free_internal(&ip);
    };

    std::vector<std::pair<int, std::vector<double>>> cmds;
    draw(2, 2, {2, 4, 4, 6}, nullptr, &cmds);
    EXPECT_EQ(cmds.size(), 24u);
    EXPECT_EQ(cmds[5].second, (std::vector<double>{0, 0, 2}));  // the first corner post

    // Interior row of a 4 x 3 map: 0 5 0 0 along y = 1 draws down to height 0 on either side.
    cmds.clear();
    draw(4, 3, {1, 1, 1, 1, 0, 5, 0, 0, 1, 1, 1, 1}, nullptr, &cmds);
    const size_t frame = 12 + 2 * (1 + 4) + 2 * (1 + 3);
    ASSERT_GE(cmds.size(), frame + 3);
    EXPECT_EQ(cmds[frame].first, ZV_VLIST_LINE_MOVE);
    EXPECT_EQ(cmds[frame].second, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(cmds[frame + 1].second, (std::vector<double>{1, 1, 5}));
    EXPECT_EQ(cmds[frame + 2].second, (std::vector<double>{2, 1, 0}));
    // Then the lines along y at x = 1 and x = 2 (heights 1 5 1 and 1 0 1).
    EXPECT_EQ(cmds.size(), frame + 3 + 3 + 4);

    // Without a relative tolerance a 1001 x 1001 map gets lines 19 apart from 16 on.
    cmds.clear();
    draw(1001, 1001, Heights(1001 * 1001, 3), nullptr, &cmds);
    const size_t big = 12 + 4 * (1 + 1001);
    ASSERT_GT(cmds.size(), big + 1);
    EXPECT_EQ(cmds[big].first, ZV_VLIST_LINE_MOVE);
    EXPECT_EQ(cmds[big].second, (std::vector<double>{0, 16, 3}));
    EXPECT_EQ(cmds[big + 1].second, (std::vector<double>{16, 16, 3}));
    EXPECT_EQ(cmds[big + 2].second, (std::vector<double>{35, 16, 3}));

    // A relative tolerance sets the step: 0.05 of 200 samples is 10.
    cmds.clear();
    zg_tess_tol ttol = {};
    ttol.rel = 0.05;
    draw(200, 100, Heights(200 * 100, 1), &ttol, &cmds);
    const size_t frame2 = 12 + 2 * (1 + 200) + 2 * (1 + 100);
    EXPECT_EQ(cmds[frame2 + 1].second[0] + 10, cmds[frame2 + 2].second[0]);
}

// The ray-sampled estimates of a map whose heights are a binary object take the object along.
TEST(DspCrofton, HeightsFromAnObject) {
    DspDb db;
    const Heights h = {10, 10, 10, 10, 10, 10, 10, 10, 10};
    db.put_object("heights", h);
    rt_db_internal ip;
    ASSERT_EQ(db.import(&ip, dsp_body(3, 3, "heights", 'o', 'l', 0,
                                      {10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1})),
              0);
    fastf_t vol = 0, area = 0;
    rt_crofton_volume_implicit(&vol, &ip);
    rt_crofton_surf_area_implicit(&area, &ip);
    EXPECT_NEAR(vol, 4000, 4000 * 0.05);
    EXPECT_NEAR(area, 2 * 400 + 4 * 200, 1600 * 0.05);
    rt_db_free_internal(&ip);
}

}  // namespace
