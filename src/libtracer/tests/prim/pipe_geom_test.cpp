// The pipe's segments and ray queries, wireframes, measures and mirroring.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <tracer/db.h>
#include <tracer/functab.h>
#include <tracer/internal.h>
#include <tracer/mirror.h>
#include <tracer/prim/pipe.h>
#include <zn/vmath.h>
#include <zv/view.h>
#include <zv/vlist.h>

#include <string>
#include <vector>

#include "../../../libzu/tests/log_capture.h"
#include "pipe_fixture.h"
#include "toroidal_fixture.h"

using pipe_fixture::Pipe;
using pipe_fixture::Pt;
using toroidal_fixture::Cmd;
using toroidal_fixture::Prepared;
using toroidal_fixture::VList;

namespace {

TEST(PipeShot, StraightRod) {
    Pipe p({{0, 0, 0, 0, 2, 1}, {0, 0, 10, 0, 2, 1}});
    Prepared s(ID_PIPE, &p.ip);
    ASSERT_EQ(s.ret, 0);
    const point_t below = {0, 0, -5};
    const vect_t up = {0, 0, 1};
    int r = 0;
    auto segs = s.shoot(below, up, &r);
    EXPECT_EQ(r, 1);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].in_surf, 14);
    EXPECT_EQ(segs[0].out_surf, 13);
    EXPECT_NEAR(segs[0].in, 5.0, 1e-9);
    EXPECT_NEAR(segs[0].out, 15.0, 1e-9);
    auto hits = s.hits(below, up);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].hit_normal[Z], -1.0, 1e-12);
    EXPECT_NEAR(hits[1].hit_normal[Z], 1.0, 1e-12);

    // Across the wall, and tangent to it (discriminant 0).
    const point_t side = {-5, 0, 5}, graze = {-5, 1, 5};
    const vect_t across = {1, 0, 0};
    hits = s.hits(side, across);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_NEAR(hits[0].hit_dist, 4.0, 1e-9);
    EXPECT_NEAR(hits[0].hit_normal[X], -1.0, 1e-9);
    EXPECT_EQ(hits[0].hit_surfno, 11);
    EXPECT_TRUE(s.shoot(graze, across, &r).empty());
    EXPECT_EQ(r, 0);
}

TEST(PipeShot, TubeBoreAndWall) {
    Pipe p({{0, 0, 0, 2, 4, 2}, {0, 0, 10, 2, 4, 2}});
    Prepared s(ID_PIPE, &p.ip);
    const point_t below = {0, 0, -5}, side = {-5, 0, 5};
    const vect_t up = {0, 0, 1}, across = {1, 0, 0};
    int r = 7;
    EXPECT_TRUE(s.shoot(below, up, &r).empty());
    EXPECT_EQ(r, 0);
    auto segs = s.shoot(side, across, &r);
    ASSERT_EQ(segs.size(), 2u);
    EXPECT_NEAR(segs[0].in, 3.0, 1e-9);
    EXPECT_NEAR(segs[0].out, 4.0, 1e-9);
    EXPECT_EQ(segs[0].out_surf, 12);
    EXPECT_NEAR(segs[1].in, 6.0, 1e-9);
    EXPECT_NEAR(segs[1].out, 7.0, 1e-9);
    auto hits = s.hits(side, across);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_NEAR(hits[1].hit_normal[X], 1.0, 1e-9);  // the bore's wall faces the axis
}

TEST(PipeShot, BendGeometryAndHits) {
    // Legs of 20, bend radius 10 at the corner (20, 0, 0).
    Pipe p({{0, 0, 0, 0, 2, 10}, {20, 0, 0, 0, 2, 10}, {20, 20, 0, 0, 2, 10}});
    Prepared s(ID_PIPE, &p.ip);
    ASSERT_EQ(s.ret, 0);
    const auto *head = static_cast<const zu_list *>(s.solid.st.st_specific);
    std::vector<const zu_list *> segs;
    for (const zu_list *l = head->forw; l != head; l = l->forw) segs.push_back(l);
    ASSERT_EQ(segs.size(), 3u);

    // Through the bend's tube at 45 degrees: in and out of the torus wall.
    const point_t from = {10 + 10 * M_SQRT1_2, 10 - 10 * M_SQRT1_2, 5};
    const vect_t down = {0, 0, -1};
    auto hits = s.hits(from, down);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].hit_surfno, 25);
    EXPECT_NEAR(hits[0].hit_dist, 4.0, 1e-6);
    EXPECT_NEAR(hits[0].hit_normal[Z], 1.0, 1e-6);
    EXPECT_NEAR(hits[1].hit_dist, 6.0, 1e-6);

    // Along the first leg: in at the start face, out through the bend's wall.
    const point_t behind = {-5, 0, 0};
    const vect_t along = {1, 0, 0};
    hits = s.hits(behind, along);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].hit_surfno, 14);

    // Fewer than two points: an empty list and an empty box.
    Pipe one({{0, 0, 0, 0, 2, 1}});
    Prepared e(ID_PIPE, &one.ip);
    EXPECT_EQ(e.ret, 0);
    EXPECT_GT(e.solid.st.st_min[X], e.solid.st.st_max[X]);
    EXPECT_TRUE(e.shoot(behind, along).empty());
}

// Two quarter bends joined directly, the tube stepping down from outer radius 2 to 1 at the
// joint (10, 5, 0).
const std::vector<Pt> kStep = {{0, 0, 0, 0, 4, 5},
                               {10, 0, 0, 0, 4, 5},
                               {10, 10, 0, 0, 2, 5},
                               {20, 10, 0, 0, 2, 5}};

TEST(PipeShot, StepFaceWhereBendsMeet) {
    Pipe p(kStep);
    Prepared s(ID_PIPE, &p.ip);
    // Along +y through the ring between the two outer radii: in through the first bend's wall,
    // out through the step face, facing out of the wider bend; then through the second bend.
    const point_t from = {11.5, -10, 0};
    const vect_t along = {0, 1, 0};
    auto hits = s.hits(from, along);
    ASSERT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits[2].hit_surfno, 35);
    EXPECT_EQ(hits[3].hit_surfno, 35);
    EXPECT_EQ(hits[0].hit_surfno, 25);
    EXPECT_NEAR(hits[0].hit_dist, 10 + 5 - sqrt(49 - 42.25), 1e-6);
    EXPECT_EQ(hits[1].hit_surfno, 29);
    EXPECT_NEAR(hits[1].hit_dist, 15.0, 1e-9);
    EXPECT_NEAR(hits[1].hit_normal[Y], 1.0, 1e-12);
}

TEST(PipeShot, BendPlacement) {
    Pipe p({{0, 0, 0, 0, 2, 10}, {20, 0, 0, 0, 2, 10}, {20, 20, 0, 0, 2, 10}});
    point_t min, max;
    ASSERT_EQ(rt_pipe_bbox(&p.ip, &min, &max, nullptr), 0);
    // The legs' boxes reach the full outer diameter from the axis.
    EXPECT_LE(min[Y], -2.0 + 1e-9);
    EXPECT_GE(max[X], 22.0 - 1e-9);
    EXPECT_NEAR(min[X], 0.0, 1e-9);
    Prepared s(ID_PIPE, &p.ip);
    const auto *head = static_cast<const zu_list *>(s.solid.st.st_specific);
    const zu_list *l = head->forw->forw;
    struct BendView {
        zu_list l;
        int is_bend;
        double radius, outer, inner;
        mat_t inv, sor;
        point_t v, start, end;
    };
    const auto *b = reinterpret_cast<const BendView *>(l);
    ASSERT_EQ(b->is_bend, 1);
    EXPECT_NEAR(b->start[X], 10.0, 1e-9);
    EXPECT_NEAR(b->end[Y], 10.0, 1e-9);
    const point_t corner = {20, 0, 0};
    EXPECT_NEAR(DIST_PNT_PNT(b->v, corner), 10.0 * M_SQRT2, 1e-9);
}

std::vector<Cmd> plot(const std::vector<Pt> &pts) {
    Pipe p(pts);
    VList vl;
    EXPECT_EQ(rt_pipe_plot(&vl.head, &p.ip, nullptr, nullptr, nullptr), 0);
    return toroidal_fixture::commands(&vl.head);
}

// Polylines of a drawing: the number of draws after each move.
std::vector<int> runs(const std::vector<Cmd> &cmds) {
    std::vector<int> out;
    for (const Cmd &c : cmds) {
        if (c.c == ZV_VLIST_LINE_MOVE)
            out.push_back(0);
        else if (!out.empty())
            out.back()++;
    }
    return out;
}

TEST(PipePlot, FixedDensity) {
    // A straight tube: two circles at each end, 4 outer and 4 inner lines.
    auto r = runs(plot({{0, 0, 0, 1, 2, 2}, {0, 0, 10, 1, 2, 2}}));
    const std::vector<int> tube = {16, 16, 1, 1, 1, 1, 1, 1, 1, 1, 16, 16};
    EXPECT_EQ(r, tube);

    // The bend (radius 2): a circle at each end, 4 lines, 4 arcs of 16 segments, 4 lines.
    r = runs(plot(pipe_fixture::bend(2)));
    const std::vector<int> bend = {16, 1, 1, 1, 1, 16, 16, 16, 16, 1, 1, 1, 1, 16};
    EXPECT_EQ(r, bend);

    // A middle bend radius of 0 is a corner.
    auto pts = pipe_fixture::bend(2);
    pts[1].bend = 0;
    r = runs(plot(pts));
    const std::vector<int> corner = {16, 1, 1, 1, 1, 1, 1, 1, 1, 16};
    EXPECT_EQ(r, corner);

    // Each arc ends where its line along the second leg begins.
    std::vector<std::vector<Cmd>> lines;
    for (const Cmd &c : plot(pipe_fixture::bend(2))) {
        if (c.c == ZV_VLIST_LINE_MOVE) lines.emplace_back();
        lines.back().push_back(c);
    }
    ASSERT_EQ(lines.size(), 14u);
    for (int k = 0; k < 4; k++) {
        const Cmd &arc_end = lines[5 + k].back(), &leg = lines[9 + k].front();
        EXPECT_NEAR(leg.x, arc_end.x, 1e-9) << k;
        EXPECT_NEAR(leg.y, arc_end.y, 1e-9) << k;
        EXPECT_NEAR(leg.z, arc_end.z, 1e-9) << k;
    }
    Pipe one({{0, 0, 0, 0, 2, 1}});
    VList vl;
    EXPECT_EQ(rt_pipe_plot(&vl.head, &one.ip, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(ZU_LIST_IS_EMPTY(&vl.head));
}

TEST(PipePlot, ViewDensity) {
    Pipe p(pipe_fixture::bend(2));
    struct Case {
        const char *what;
        zview view;
        double s;
        std::vector<int> want;
    };
    const std::vector<int> floors = {5, 1, 1, 1, 1, 3, 3, 3, 3, 1, 1, 1, 1, 5};
    const Case cases[] = {
        {"a few pixels across", toroidal_fixture::make_view(10000, 100, 100), 20, floors},
        {"window of no width", toroidal_fixture::make_view(100, 0, 100), 20, floors},
        {"size 0", toroidal_fixture::make_view(100, 100, 100), 0, floors},
    };
    for (const Case &c : cases) {
        VList vl;
        EXPECT_EQ(rt_pipe_adaptive_plot(&vl.head, &p.ip, nullptr, &c.view, c.s), 0);
        EXPECT_EQ(runs(toroidal_fixture::commands(&vl.head)), c.want) << c.what;
    }
    // Pixels far finer than the pipe: circles and arcs are capped at 3600.
    const zview close = toroidal_fixture::make_view(1e-3, 100000, 100000);
    VList vl;
    EXPECT_EQ(rt_pipe_adaptive_plot(&vl.head, &p.ip, nullptr, &close, 1e6), 0);
    const std::vector<int> capped = {3600, 1,    1,    1,    1, 3600, 3600,
                                     3600, 3600, 1,    1,    1, 1,    3600};
    EXPECT_EQ(runs(toroidal_fixture::commands(&vl.head)), capped);
}

struct Measures {
    double vol, area;
    point_t cent;
};

Measures measure(const std::vector<Pt> &pts) {
    Pipe p(pts);
    Measures m;
    rt_pipe_volume(&m.vol, &p.ip);
    rt_pipe_surf_area(&m.area, &p.ip);
    rt_pipe_centroid(&m.cent, &p.ip);
    return m;
}

TEST(PipeMeasure, ClosedForms) {
    Measures m = measure({{0, 0, 0, 0, 2, 1}, {0, 0, 10, 0, 2, 1}});
    EXPECT_NEAR(m.vol, 10 * M_PI, 1e-9);
    EXPECT_NEAR(m.area, 22 * M_PI, 1e-9);
    EXPECT_NEAR(m.cent[Z], 5.0, 1e-9);

    m = measure({{0, 0, 0, 2, 4, 2}, {0, 0, 10, 2, 4, 2}});
    EXPECT_NEAR(m.vol, 30 * M_PI, 1e-9);
    EXPECT_NEAR(m.area, 66 * M_PI, 1e-9);

    m = measure({{0, 0, 0, 0, 4, 2}, {0, 0, 3, 0, 2, 2}});
    EXPECT_NEAR(m.vol, 7 * M_PI, 1e-9);
    // Its first moment (pi L^2 / 12)(o0^2 + 2 o0 o1 + 3 o1^2) = 8.25 pi over the volume: the
    // centroid sits nearer the wide end.
    EXPECT_NEAR(m.cent[Z], 8.25 / 7.0, 1e-9);

    // A quarter bend of radius 10 adds 5 pi^2 to the legs' volume.
    const Measures legs = measure({{0, 0, 0, 0, 2, 10}, {10, 0, 0, 0, 2, 10}});
    m = measure({{0, 0, 0, 0, 2, 10}, {20, 0, 0, 0, 2, 10}, {20, 20, 0, 0, 2, 10}});
    EXPECT_NEAR(m.vol, 2 * legs.vol + 5 * M_PI * M_PI, 1e-9);

    // The step between two bends adds the ring pi (4 - 1): walls 20 pi + 10 pi^2 + 5 pi^2 +
    // 10 pi, end discs 4 pi + pi.
    m = measure(kStep);
    EXPECT_NEAR(m.area, 38 * M_PI + 15 * M_PI * M_PI, 1e-9);

    // No segments: centroid at the origin.
    m = measure({{3, 3, 3, 0, 2, 1}});
    EXPECT_EQ(m.vol, 0.0);
    EXPECT_EQ(m.cent[X], 0.0);
    EXPECT_EQ(m.cent[Y], 0.0);
    EXPECT_EQ(m.cent[Z], 0.0);
}

TEST(PipeMirror, ReflectsPointsKeepsSizes) {
    Pipe p(pipe_fixture::bend(3));
    p.rec()->point_count = 3;
    plane_t plane = {1, 0, 0, 5};  // x = 5
    EXPECT_EQ(rt_pipe_mirror(&p.ip, plane), 0);
    const auto pts = p.points();
    EXPECT_DOUBLE_EQ(pts[0].x, 10.0);
    EXPECT_DOUBLE_EQ(pts[1].x, 0.0);
    EXPECT_DOUBLE_EQ(pts[2].y, 10.0);
    EXPECT_EQ(pts[1].od, 2.0);
    EXPECT_EQ(pts[1].bend, 3.0);
}

}  // namespace
