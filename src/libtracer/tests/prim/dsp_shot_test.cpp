// Displacement maps prepared for ray tracing: the box pyramid, the model box, ray segments
// through the pyramid walk and the cell tops, normals and texture coordinates.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/application.h>
#include <tracer/prim/dsp.h>
#include <zn/vmath.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dsp_fixture.h"

namespace {

Heights level(uint32_t xcnt, uint32_t ycnt, uint16_t h) { return Heights(xcnt * ycnt, h); }

// The map of the worked examples: h(0,0) = 2, h(1,0) = h(0,1) = 4, h(1,1) = 6.
const Heights kSlope = {2, 4, 4, 6};

TEST(DspPrep, PyramidShapes) {
    struct Case {
        const char *name;
        uint32_t xcnt, ycnt;
        std::vector<std::pair<uint32_t, uint32_t>> dims;
        uint16_t top_children[2];
        uint16_t subcell;
    } cases[] = {
        {"one cell", 2, 2, {{1, 1}}, {0, 0}, 0},
        {"2 x 1 cells", 3, 2, {{2, 1}, {1, 1}}, {2, 1}, 1},
        {"10 x 3 cells", 11, 4, {{10, 3}, {3, 1}, {1, 1}}, {3, 1}, 4},
        {"17 x 2 cells", 18, 3, {{17, 2}, {5, 1}, {2, 1}, {1, 1}}, {2, 1}, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DspDb db;
        Heights h(c.xcnt * c.ycnt);
        for (size_t i = 0; i < h.size(); i++) h[i] = (uint16_t)(i * 7 % 13);
        DspSolid s(db, c.xcnt, c.ycnt, h);
        const dsp_specific *d = s.dsp();
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(d->num_layers, (int)c.dims.size());
        size_t total = 0;
        for (int k = 0; k < d->num_layers; k++) {
            EXPECT_EQ(d->layers[k].dim[0], c.dims[k].first) << k;
            EXPECT_EQ(d->layers[k].dim[1], c.dims[k].second) << k;
            EXPECT_EQ(d->layers[k].p, d->bb_array + total);
            total += (size_t)c.dims[k].first * c.dims[k].second;
        }
        const dsp_bb *top = d->layers[d->num_layers - 1].p;
        EXPECT_EQ(top->dspb_ch_dim[0], c.top_children[0]);
        EXPECT_EQ(top->dspb_ch_dim[1], c.top_children[1]);
        EXPECT_EQ(top->dsp_subcell_size, c.subcell);
        // The top box spans every cell and the whole height range.
        EXPECT_EQ(top->dsp_min[0], 0);
        EXPECT_EQ(top->dsp_max[0], c.xcnt - 1);
        EXPECT_EQ(top->dsp_max[1], c.ycnt - 1);
        EXPECT_EQ(top->dsp_min[2], *std::min_element(h.begin(), h.end()));
        EXPECT_EQ(top->dsp_max[2], *std::max_element(h.begin(), h.end()));
    }
}

TEST(DspPrep, ModelBoxAndTopHeight) {
    DspDb db;
    Heights h = level(11, 4, 3);
    h[5] = 65535;  // one corner at the top of the range
    DspSolid s(db, 11, 4, h);
    const soltab &st = s.solid.st;
    EXPECT_DOUBLE_EQ(st.st_min[0], -0.1);
    EXPECT_DOUBLE_EQ(st.st_min[1], -0.1);
    EXPECT_DOUBLE_EQ(st.st_min[2], -0.1);
    EXPECT_DOUBLE_EQ(st.st_max[0], 11.1);
    EXPECT_DOUBLE_EQ(st.st_max[1], 4.1);
    EXPECT_DOUBLE_EQ(st.st_max[2], 65535.1);
    const dsp_specific *d = s.dsp();
    EXPECT_EQ(d->dsp_pl_dist[5], 65535.0);
    EXPECT_EQ(d->dsp_min_elev, 3.0);
    // Both cells touching sample (5, 0) and every ancestor carry the highest height.
    EXPECT_EQ(d->layers[0].p[4].dsp_max[2], 65535);
    EXPECT_EQ(d->layers[0].p[5].dsp_max[2], 65535);
    EXPECT_EQ(d->layers[0].p[6].dsp_max[2], 3);
    EXPECT_EQ(d->layers[1].p[1].dsp_max[2], 65535);
    EXPECT_EQ(d->layers[2].p[0].dsp_max[2], 65535);
    EXPECT_DOUBLE_EQ(st.st_aradius, (65535.2) / 2);
}

TEST(DspPrep, RadiiOfTheModelBox) {
    // Heights x + 10y on 11 x 4 samples: the box runs from -0.1 to 11.1, 4.1 and 40.1.
    DspDb db;
    Heights h(11 * 4);
    for (uint32_t y = 0; y < 4; y++)
        for (uint32_t x = 0; x < 11; x++) h[y * 11 + x] = (uint16_t)(x + 10 * y);
    DspSolid s(db, 11, 4, h);
    const soltab &st = s.solid.st;
    // The approximating sphere has the largest half extent, the bounding one the half diagonal.
    EXPECT_NEAR(st.st_aradius, 20.1, 1e-9);
    EXPECT_NEAR(st.st_bradius, sqrt(5.6 * 5.6 + 2.1 * 2.1 + 20.1 * 20.1), 1e-9);
    EXPECT_NEAR(st.st_bradius, 20.9709, 1e-4);
    EXPECT_NEAR(st.st_center[0], 5.5, 1e-9);
    EXPECT_NEAR(st.st_center[2], 20.0, 1e-9);
}

TEST(DspPrep, Refusals) {
    DspDb db;
    {
        // Heights from a binary object move to the first preparation.
        db.put_object("obj", kSlope);
        ShotRig rig;
        rt_db_internal ip;
        ASSERT_EQ(db.import(&ip, dsp_body(2, 2, "obj", 'o')), 0);
        HandSolid first(ID_DSP, "first", &rig.rti), second(ID_DSP, "second", &rig.rti);
        EXPECT_EQ(first.prep(&ip), 0);
        LogCapture log;
        EXPECT_EQ(second.prep(&ip), 1);
        EXPECT_EQ(log.text(), "dsp(obj): no data\n");
        rt_db_free_internal(&ip);  // the prepared copy still holds the heights
        const point_t pt = {0.25, 0.5, 100};
        const vect_t down = {0, 0, -1};
        EXPECT_EQ(rig.shoot(&first.st, pt, down).size(), 1u);
    }
    // Maps that import but cannot be traced, and what preparation says of them.
    auto refused = [&](const std::vector<uint8_t> &body, const std::string &said) {
        ShotRig rig;
        rt_db_internal ip;
        ASSERT_EQ(db.import(&ip, body), 0);
        HandSolid s(ID_DSP, "refused", &rig.rti);
        LogCapture log;
        EXPECT_EQ(s.prep(&ip), 1);
        EXPECT_EQ(log.text(), said);
        rt_db_free_internal(&ip);
    };
    // Box coordinates are 16-bit.
    db.write_heights("wide.dsp", Heights(65537 * 2, 1));
    refused(dsp_body(65537, 2, "wide.dsp"), "dsp(wide.dsp): map too large for the box pyramid\n");
    // A cut the shot cannot make: kept for editing, refused for tracing.
    db.write_heights("q.dsp", kSlope);
    refused(dsp_body(2, 2, "q.dsp", 'f', 'q'), "dsp(q.dsp): bogus cut type 'q'\n");
    // No heights: refused without a word.
    refused(dsp_body(2, 2, "absent.dsp"), "");
}

// A placement whose bottom row is projective sent the ray to infinity in solid space; the shot
// then made a segment of infinite distances entering through a face that looks along the ray and
// stopped the process. Preparation refuses such a matrix instead.
TEST(DspPrep, RefusesProjectivePlacement) {
    DspDb db;
    const Heights h = {0, 9, 1, 7, 3, 5, 8, 2, 6, 4, 0, 9};
    auto refused = [&](const std::string &name, const std::vector<double> &stom) {
        SCOPED_TRACE(name);
        db.put_object(name.c_str(), h);
        ShotRig rig;
        rt_db_internal ip;
        ASSERT_EQ(db.import(&ip, dsp_body(4, 3, name.c_str(), 'o', 'a', 0, stom)), 0);
        HandSolid s(ID_DSP, "refused", &rig.rti);
        LogCapture log;
        EXPECT_EQ(s.prep(&ip), 1);
        EXPECT_EQ(log.text(), "dsp(" + name +
                                  "): solid-to-model matrix is not an affine map of finite values\n");
        rt_db_free_internal(&ip);
    };
    refused("projective", {2, 0, 0, 0, 0, 2, 7.2036782270816651e-307, 0, 0, 0, 1,
                           8.0300134531224393e-315, -1.3221119375804972e+123, 0, 0, 1});
    refused("w-row", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 1e-3, 1});

    // The affine part of that matrix, tiny elements and all, is a placement that traces: the ray
    // direction of the crash gives ordered segments.
    DspSolid s(db, 4, 3, h, 'a', 0,
               {2, 0, 0, 0, 0, 2, 7.2036782270816651e-307, 0, 0, 0, 1, 8.0300134531224393e-315,
                0, 0, 0, 1});
    const point_t pt = {7, -1, 4.5};
    const vect_t dir = {-0.44721359549995793, 0.89442719099991586, 0};
    int ret = -1;
    std::vector<ShotSeg> got = s.shoot(pt, dir, &ret);
    EXPECT_EQ(ret, 2 * (int)got.size());
    for (const ShotSeg &g : got) EXPECT_LT(g.in, g.out);
}

TEST(DspShot, WorkedExampleRays) {
    DspDb db;
    struct Case {
        const char *name;
        point_t pt;
        vect_t dir;
        std::vector<ShotSeg> want;
    } cases[] = {
        {"down through the sloped top", {0.25, 0.5, 100}, {0, 0, -1}, {{96.5, 100, DSP_TRI, DSP_ZMIN}}},
        {"level below the lowest height", {-5, 0.5, 1}, {1, 0, 0}, {{5, 6, DSP_XMIN, DSP_XMAX}}},
        {"level above the highest height", {-5, 0.5, 7}, {1, 0, 0}, {}},
        {"up from below", {0.25, 0.5, -10}, {0, 0, 1}, {{10, 13.5, DSP_ZMIN, DSP_TRI}}},
    };
    for (char cut : {'l', 'L', 'a'}) {
        DspSolid s(db, 2, 2, kSlope, cut);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " cut " + cut);
            int ret = -1;
            std::vector<ShotSeg> got = s.shoot(c.pt, c.dir, &ret);
            EXPECT_EQ(ret, 2 * (int)c.want.size());
            ASSERT_EQ(got.size(), c.want.size());
            for (size_t i = 0; i < got.size(); i++) {
                EXPECT_NEAR(got[i].in, c.want[i].in, 1e-9);
                EXPECT_NEAR(got[i].out, c.want[i].out, 1e-9);
                EXPECT_EQ(got[i].in_surf, c.want[i].in_surf);
                EXPECT_EQ(got[i].out_surf, c.want[i].out_surf);
            }
        }
    }
}

// A level top is a slab of no thickness: the segment comes from the lower slab, entering
// through the top face.
TEST(DspShot, LevelMapAndScaledPlacement) {
    DspDb db;
    DspSolid s(db, 3, 3, level(3, 3, 10));
    const point_t pt = {1.3, 0.7, 50};
    const vect_t down = {0, 0, -1};
    std::vector<ShotSeg> got = s.shoot(pt, down);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].in, 40, 1e-9);
    EXPECT_NEAR(got[0].out, 50, 1e-9);
    EXPECT_EQ(got[0].in_surf, DSP_ZMAX);

    // Distances come back in model units: cells 2 mm wide, heights 0.5 mm a step.
    DspSolid scaled(db, 3, 3, level(3, 3, 10), 'l', 0,
                    {2, 0, 0, 100, 0, 2, 0, 0, 0, 0, 0.5, 0, 0, 0, 0, 1});
    const point_t side = {90, 1, 1};
    const vect_t east = {1, 0, 0};
    got = scaled.shoot(side, east);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NEAR(got[0].in, 10, 1e-9);
    EXPECT_NEAR(got[0].out, 14, 1e-9);
}

// With a one-hit limit, a segment taken whole from a box ends the walk; a segment from a cell
// top ends only that cell's work.
TEST(DspShot, OneHitLimit) {
    DspDb db;
    const vect_t east = {1, 0, 0};
    {
        DspSolid s(db, 6, 2, {9, 9, 9, 0, 0, 0, 9, 9, 9, 0, 0, 0});
        const point_t low = {-1, 0.5, 2};
        std::vector<ShotSeg> all = s.shoot(low, east);
        ASSERT_EQ(all.size(), 1u);
        EXPECT_NEAR(all[0].out, 1 + 2 + 7.0 / 9, 1e-9);
        s.rig.ap.a_onehit = 1;
        std::vector<ShotSeg> first = s.shoot(low, east);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_NEAR(first[0].out, 2, 1e-9);
    }
    {
        DspSolid s(db, 5, 2, {0, 8, 0, 8, 0, 0, 8, 0, 8, 0});
        const point_t mid = {-1, 0.5, 4};
        s.rig.ap.a_onehit = 1;
        std::vector<ShotSeg> got = s.shoot(mid, east);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_NEAR(got[0].in, 1.5, 1e-9);
        EXPECT_NEAR(got[1].out, 4.5, 1e-9);
    }
}

// Height of the cut surface over solid (x, y), from the triangles of its cell.
double surface_height(const dsp_specific *d, double x, double y) {
    const rt_dsp_internal *r = &d->dsp_i;
    const int cx = std::min((int)x, d->xsiz - 1), cy = std::min((int)y, d->ysiz - 1);
    const double fx = x - cx, fy = y - cy;
    const double a = DSP(r, cx, cy), b = DSP(r, cx + 1, cy), c = DSP(r, cx, cy + 1),
                 dd = DSP(r, cx + 1, cy + 1);
    if (dsp_choose_cut(r, cx, cy, d->xsiz, d->ysiz) == 'l')
        return fx >= fy ? a + (b - a) * fx + (dd - b) * fy : a + (c - a) * fy + (dd - c) * fx;
    return fx + fy <= 1 ? a + (b - a) * fx + (c - a) * fy
                        : dd + (c - dd) * (1 - fx) + (b - dd) * (1 - fy);
}

// Over random rays through multi-layer maps, the segments hold exactly the solid part of the
// ray: their total length matches a fine sampling of the inside test, and they do not overlap.
TEST(DspShot, SegmentsMatchTheSampledSolid) {
    DspDb db;
    std::mt19937 gen(17);
    std::uniform_int_distribution<int> hd(0, 30);
    std::uniform_real_distribution<double> ud(0.0, 1.0);
    const uint32_t xcnt = 23, ycnt = 19;
    Heights h(xcnt * ycnt);
    for (auto &v : h) v = (uint16_t)hd(gen);
    for (char cut : {'l', 'L', 'a'}) {
        SCOPED_TRACE(std::string("cut ") + cut);
        DspSolid s(db, xcnt, ycnt, h, cut);
        const dsp_specific *d = s.dsp();
        for (int n = 0; n < 200; n++) {
            point_t a = {ud(gen) * 30 - 4, ud(gen) * 26 - 4, ud(gen) * 40 - 2};
            point_t b = {ud(gen) * 30 - 4, ud(gen) * 26 - 4, ud(gen) * 40 - 2};
            if (n % 4 == 0) b[Z] = a[Z];  // some level rays
            vect_t dir;
            VSUB2(dir, b, a);
            VUNITIZE(dir);
            std::vector<ShotSeg> got = s.shoot(a, dir);
            double len = 0.0, last = -1e300;
            for (const ShotSeg &g : got) {
                EXPECT_LE(g.in, g.out + 1e-9);
                EXPECT_GE(g.in, last - 1e-6);
                last = g.out;
                len += g.out - g.in;
            }
            // Sample the ray across the solid's box.
            const int steps = 40000;
            const double t0 = -60, t1 = 60, dt = (t1 - t0) / steps;
            double inside = 0.0;
            for (int i = 0; i < steps; i++) {
                const double t = t0 + (i + 0.5) * dt;
                point_t p;
                VJOIN1(p, a, t, dir);
                if (p[X] < 0 || p[Y] < 0 || p[X] > d->xsiz || p[Y] > d->ysiz || p[Z] < 0) continue;
                if (p[Z] <= surface_height(d, p[X], p[Y])) inside += dt;
            }
            EXPECT_NEAR(len, inside, 0.02) << "ray " << n;
        }
    }
}

TEST(DspNormals, LevelMapsFaceUp) {
    DspDb db;
    const double spots[2][2] = {{0.3, 0.4}, {2.9, 1.5}};
    for (uint16_t smooth : {0, 1, 2}) {
        SCOPED_TRACE(smooth);
        DspSolid s(db, 4, 3, level(4, 3, 7), 'a', smooth);
        for (const auto &xy : spots) {
            const point_t pt = {xy[0], xy[1], 20};
            const vect_t down = {0, 0, -1};
            seg head;
            ZU_LIST_INIT(&head.l);
            ASSERT_EQ(rt_dsp_shot(&s.solid.st, s.rig.ray(pt, down), &s.rig.ap, &head), 2);
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            rt_dsp_norm(&sp->seg_in, &s.solid.st, &s.rig.ap.a_ray);
            EXPECT_NEAR(sp->seg_in.hit_normal[X], 0, 1e-12);
            EXPECT_NEAR(sp->seg_in.hit_normal[Y], 0, 1e-12);
            EXPECT_NEAR(sp->seg_in.hit_normal[Z], 1, 1e-12);
            EXPECT_NEAR(sp->seg_in.hit_point[Z], 7, 1e-9);
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &s.rig.res);
        }
        // Grid-point normals, borders included, point up as well.
        for (unsigned col = 0; col < 4; col++) {
            for (unsigned row = 0; row < 3; row++) {
                vect_t n;
                compute_normal_at_gridpoint(n, s.dsp(), col, row, nullptr, 0);
                EXPECT_NEAR(n[Z], 1, 1e-12) << col << "," << row;
            }
        }
    }
}

// A hit on a cell top of a smoothed map blends the four grid-point normals: linearly with
// smoothing 1, with cubic weights (0.15625 at a quarter) with smoothing 2.
TEST(DspNormals, SmoothingWeights) {
    DspDb db;
    const Heights h = {0, 3, 9, 1, 2, 6, 4, 0, 5, 8, 2, 7};  // 4 x 3
    for (uint16_t smooth : {1, 2}) {
        SCOPED_TRACE(smooth);
        DspSolid s(db, 4, 3, h, 'l', smooth);
        const point_t pt = {1.25, 0.5, 50};
        const vect_t down = {0, 0, -1};
        seg head;
        ZU_LIST_INIT(&head.l);
        ASSERT_GT(rt_dsp_shot(&s.solid.st, s.rig.ray(pt, down), &s.rig.ap, &head), 0);
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        ASSERT_EQ(sp->seg_in.hit_surfno, DSP_TRI);
        rt_dsp_norm(&sp->seg_in, &s.solid.st, &s.rig.ap.a_ray);

        vect_t nA, nB, nC, nD, n0, n1, want;
        compute_normal_at_gridpoint(nA, s.dsp(), 1, 0, nullptr, 0);
        compute_normal_at_gridpoint(nB, s.dsp(), 2, 0, nullptr, 0);
        compute_normal_at_gridpoint(nC, s.dsp(), 1, 1, nullptr, 0);
        compute_normal_at_gridpoint(nD, s.dsp(), 2, 1, nullptr, 0);
        const double wx = smooth == 2 ? 0.15625 : 0.25;
        const double wy = 0.5;
        VBLEND2(n0, 1 - wx, nA, wx, nB);
        VUNITIZE(n0);
        VBLEND2(n1, 1 - wx, nC, wx, nD);
        VUNITIZE(n1);
        VBLEND2(want, 1 - wy, n0, wy, n1);
        VUNITIZE(want);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(sp->seg_in.hit_normal[i], want[i], 1e-12) << i;
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, &s.rig.res);
    }
}

TEST(DspNormals, FacesTrianglesAndTextureCoordinates) {
    DspDb db;
    DspSolid s(db, 2, 2, kSlope, 'l', 0, {3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const point_t pt = {0.75, 0.5, 100};  // solid x 0.25
    const vect_t down = {0, 0, -1};
    seg head;
    ZU_LIST_INIT(&head.l);
    ASSERT_EQ(rt_dsp_shot(&s.solid.st, s.rig.ray(pt, down), &s.rig.ap, &head), 2);
    auto *sp = reinterpret_cast<seg *>(head.l.forw);
    EXPECT_NEAR(sp->seg_in.hit_dist, 96.5, 1e-9);
    rt_dsp_norm(&sp->seg_in, &s.solid.st, &s.rig.ap.a_ray);
    // The solid-space normal (-2, -2, 1)/3 carried into model space by the inverse.
    vect_t want = {-2.0 / 3, -2, 1};
    VUNITIZE(want);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(sp->seg_in.hit_normal[i], want[i], 1e-12);
    uv_coords uv;
    rt_dsp_uv(&s.rig.ap, &s.solid.st, &sp->seg_in, &uv);
    EXPECT_NEAR(uv.uv_u, 0.25, 1e-12);
    EXPECT_NEAR(uv.uv_v, 0.5, 1e-12);
    rt_dsp_norm(&sp->seg_out, &s.solid.st, &s.rig.ap.a_ray);
    EXPECT_NEAR(sp->seg_out.hit_normal[Z], -1, 1e-12);
    curvature cv;
    rt_dsp_curve(&cv, &sp->seg_in, &s.solid.st);
    EXPECT_EQ(cv.c1, 0.0);
    EXPECT_NEAR(VDOT(cv.pdir, sp->seg_in.hit_normal), 0.0, 1e-12);
    zu_list_dequeue(&sp->l);
    RT_FREE_SEG(sp, &s.rig.res);

    // A side face: (1, 0, 0) in solid space, still along x in model space.
    const point_t west = {10, 0.5, 1};
    const vect_t toward = {-1, 0, 0};
    ZU_LIST_INIT(&head.l);
    ASSERT_EQ(rt_dsp_shot(&s.solid.st, s.rig.ray(west, toward), &s.rig.ap, &head), 2);
    sp = reinterpret_cast<seg *>(head.l.forw);
    EXPECT_EQ(sp->seg_in.hit_surfno, DSP_XMAX);
    rt_dsp_norm(&sp->seg_in, &s.solid.st, &s.rig.ap.a_ray);
    EXPECT_NEAR(sp->seg_in.hit_normal[X], 1, 1e-12);
    // Head on, the footprint is the beam over the axis lengths.
    s.rig.ap.a_rbeam = 0.3;
    rt_dsp_uv(&s.rig.ap, &s.solid.st, &sp->seg_in, &uv);
    EXPECT_EQ(uv.uv_u, 1.0);
    EXPECT_NEAR(uv.uv_du, 0.1, 1e-12);
    EXPECT_NEAR(uv.uv_dv, 0.3, 1e-12);
    zu_list_dequeue(&sp->l);
    RT_FREE_SEG(sp, &s.rig.res);
}

TEST(DspNormalsDeath, UnknownSurface) {
    DspDb db;
    DspSolid s(db, 2, 2, kSlope);
    hit h;
    memset(&h, 0, sizeof(h));
    h.hit_magic = RT_HIT_MAGIC;
    h.hit_surfno = 9;
    EXPECT_EXIT(rt_dsp_norm(&h, &s.solid.st, &s.rig.ap.a_ray), testing::ExitedWithCode(12),
                "bogus surface of DSP 9");
}

TEST(DspQueries, PositionTerrainAndKeyPoint) {
    DspDb db;
    {
        DspSolid s(db, 3, 3, level(3, 3, 7));
        point_t out;
        const point_t in = {1.4, 0.3, -20};
        EXPECT_EQ(dsp_pos(out, &s.solid.st, in), 0);
        EXPECT_NEAR(out[X], 1.4, 1e-12);
        EXPECT_NEAR(out[Y], 0.3, 1e-12);
        EXPECT_NEAR(out[Z], 7, 1e-12);
    }
    {
        Heights h(2 * 4, 0);
        h[2 * 2] = 10;  // h(0, 2)
        h[2 * 3] = 20;  // h(0, 3)
        DspSolid s(db, 2, 4, h, 'l');
        point_t out;
        const point_t in = {-3, 2.5, 0};
        LogCapture log;
        EXPECT_EQ(dsp_pos(out, &s.solid.st, in), 0);
        EXPECT_EQ(log.text(), "Alpha negative: -3  x:-3  dx:1\n");
        EXPECT_NEAR(out[X], 0, 1e-12);
        EXPECT_NEAR(out[Y], 2.5, 1e-12);
        EXPECT_NEAR(out[Z], 15, 1e-12);

        uint16_t *buf = nullptr;
        int xcnt = -1, ycnt = -1, cut = 0, smooth = -1;
        mat_t stom;
        dsp_query_terrain(&s.solid.st, &buf, &xcnt, &ycnt, stom, &cut, &smooth);
        EXPECT_EQ(buf, s.dsp()->dsp_i.dsp_buf);
        EXPECT_EQ(xcnt, 2);
        EXPECT_EQ(ycnt, 4);
        EXPECT_EQ(cut, 'l');
        EXPECT_EQ(smooth, 0);
        EXPECT_EQ(stom[0], 1.0);

        point_t key;
        const mat_t idn = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_STREQ(rt_dsp_keypoint(&key, nullptr, idn, &s.ip, nullptr), "V");
        EXPECT_EQ(key[X], 0.0);
        EXPECT_EQ(rt_dsp_keypoint(&key, "A", idn, &s.ip, nullptr), nullptr);
    }
    // Another kind of solid: defaults, and the caller's matrix untouched.
    ShotRig rig;
    HandSolid other(ID_ELL, "ball", &rig.rti);
    uint16_t *buf = reinterpret_cast<uint16_t *>(&rig);
    int xcnt = 9, ycnt = 9, cut = 0, smooth = 9;
    mat_t stom = {5};
    dsp_query_terrain(&other.st, &buf, &xcnt, &ycnt, stom, &cut, &smooth);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(xcnt, 0);
    EXPECT_EQ(cut, 'a');
    EXPECT_EQ(smooth, 0);
    EXPECT_EQ(stom[0], 5.0);
    point_t out = {1, 2, 3};
    const point_t in = {0, 0, 0};
    EXPECT_EQ(dsp_pos(out, &other.st, in), 1);
    EXPECT_EQ(out[0], 1.0);
}

}  // namespace

namespace {

// With the height-field debug bit, the shot traces and writes its plot files into the current
// directory; a plot file name that is a symbolic link is reported and skipped, never followed.
TEST(DspDebug, TracesAndPlotFilesNeverFollowLinks) {
    DspDb db;
    DspSolid s(db, 3, 2, {2, 4, 3, 4, 6, 5}, 'a', 1);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(db.path("").c_str()), 0);
    db.write_bytes("victim", {'k', 'e', 'e', 'p'});
    ASSERT_EQ(symlink("victim", "dsp_bb000.plot3"), 0);

    const unsigned saved = rt_debug;
    rt_debug |= RT_DEBUG_HF;
    std::string text;
    {
        LogCapture log;
        const point_t pt = {0.3, 0.6, 20};
        const vect_t dir = {0.02, 0.01, -1};
        seg head;
        ZU_LIST_INIT(&head.l);
        EXPECT_GT(rt_dsp_shot(&s.solid.st, s.rig.ray(pt, dir), &s.rig.ap, &head), 0);
        auto *sp = reinterpret_cast<seg *>(head.l.forw);
        rt_dsp_norm(&sp->seg_in, &s.solid.st, &s.rig.ap.a_ray);
        zu_list_dequeue(&sp->l);
        RT_FREE_SEG(sp, &s.rig.res);
        text = log.text();
    }
    rt_debug = saved;
    EXPECT_NE(text.find("rt_dsp_shot(pt:(0.3 0.6 20)"), std::string::npos);
    EXPECT_NE(text.find("error opening dsp_bb000.plot3"), std::string::npos) << text;
    FILE *fp = fopen("victim", "rb");
    ASSERT_NE(fp, nullptr);
    char buf[8] = {0};
    EXPECT_EQ(fread(buf, 1, sizeof buf, fp), 4u);
    fclose(fp);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(access("dsp_bb001.plot3", F_OK), 0);
    ASSERT_EQ(chdir(cwd), 0);
}

}  // namespace

// The traced walk is built apart from the plain one; both must give the very same segments, to
// the last bit, with and without a one-hit limit.
TEST(DspDebug, TracedShotGivesTheSameSegments) {
    DspDb db;
    std::mt19937 gen(5);
    std::uniform_int_distribution<int> hd(0, 40);
    const uint32_t xcnt = 21, ycnt = 18;  // 20 x 17 cells: four layers
    Heights h(xcnt * ycnt);
    for (auto &v : h) v = (uint16_t)hd(gen);
    DspSolid s(db, xcnt, ycnt, h, 'a');
    ASSERT_EQ(s.dsp()->num_layers, 4);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(db.path("").c_str()), 0);  // the traced shots' plot files go there

    struct Ray {
        point_t pt;
        vect_t dir;
    };
    const Ray rays[] = {
        {{3.3, 4.6, 60}, {0.3, 0.2, -1}},   // down into the terrain and on to the base
        {{17.2, 2.1, -5}, {-0.4, 0.5, 1}},  // up through the base
        {{-3, 8.5, 20}, {1, 0.05, 0}},      // level, in through a side
        {{6.5, -2, 15}, {0, 1, 0}},         // along y only
        {{21, 9.25, 30}, {-1, 0, -0.5}},    // along -x, descending
        {{9, 9, 50}, {0, 0, -1}},           // straight down onto a grid point
    };
    // Every record of every segment of one shot, after the shot's result.
    auto records = [&](const Ray &r) {
        std::vector<double> out;
        seg head;
        ZU_LIST_INIT(&head.l);
        out.push_back(rt_dsp_shot(&s.solid.st, s.rig.ray(r.pt, r.dir), &s.rig.ap, &head));
        while (!ZU_LIST_IS_EMPTY(&head.l)) {
            auto *sp = reinterpret_cast<seg *>(head.l.forw);
            for (const hit *hp : {&sp->seg_in, &sp->seg_out}) {
                out.push_back(hp->hit_dist);
                out.push_back(hp->hit_surfno);
                out.insert(out.end(), hp->hit_normal, hp->hit_normal + 3);
                out.insert(out.end(), hp->hit_vpriv, hp->hit_vpriv + 3);
            }
            zu_list_dequeue(&sp->l);
            RT_FREE_SEG(sp, &s.rig.res);
        }
        return out;
    };
    const unsigned saved = rt_debug;
    for (int onehit : {0, 1}) {
        s.rig.ap.a_onehit = onehit;
        for (size_t n = 0; n < sizeof rays / sizeof rays[0]; n++) {
            SCOPED_TRACE("ray " + std::to_string(n) + ", one-hit limit " + std::to_string(onehit));
            const std::vector<double> plain = records(rays[n]);
            rt_debug |= RT_DEBUG_HF;
            std::vector<double> traced;
            {
                LogCapture log;
                traced = records(rays[n]);
            }
            rt_debug = saved;
            EXPECT_GT(plain[0], 0);
            EXPECT_EQ(plain, traced);
        }
    }
    s.rig.ap.a_onehit = 0;
    ASSERT_EQ(chdir(cwd), 0);
}
