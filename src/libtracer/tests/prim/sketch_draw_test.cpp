// Drawing of sketches and annotations: chord counts from the tolerances, arcs on their circles,
// NURBS and Bezier curves, bad segments, and the annotation's display-space block with text.

#include <gtest/gtest.h>
#include <math.h>
#include <tracer/prim/annot.h>
#include <zg/tol.h>

#include "../../../libzu/tests/log_capture.h"
#include "sketch_fixture.h"

using namespace sketch_test;

namespace {

zg_tess_tol tolerances(double abs, double rel, double norm) {
    zg_tess_tol t = {};
    t.magic = ZG_TESS_TOL_MAGIC;
    t.abs = abs;
    t.rel = rel;
    t.norm = norm;
    return t;
}

int plot(Sketch &s, VList &vl, const zg_tess_tol &ttol) {
    return rt_sketch_plot(&vl.head, &s.ip, &ttol, nullptr, nullptr);
}

TEST(SketchDraw, ChordCountsFollowTheTolerances) {
    struct Case {
        const char *name;
        double abs, rel, norm;
        bool full;           // full circle of radius 10, else the quarter arc of radius 10
        size_t chords;
    } cases[] = {
        {"circle, tolerances unset", 0, 0, 0, true, 8},
        {"circle, abs 0.1", 0.1, 0, 0, true, 23},
        {"circle, abs above the radius", 20, 0, 0, true, 8},
        {"circle, norm 10 degrees", 0, 0, 10, true, 36},
        {"circle, rel 0.5", 0, 0.5, 0, true, 6 + 2},
        {"quarter arc, unset: 2 becomes 3", 0, 0, 0, false, 3},
        {"quarter arc, norm 10 degrees", 0, 0, 10, false, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sketch s;
        s.vertex(10, 0).vertex(0, 0).vertex(0, 10);
        if (c.full)
            s.arc(0, 1, -1, 0, 0);
        else
            s.arc(0, 2, 10, 1, 0);
        VList vl;
        EXPECT_EQ(plot(s, vl, tolerances(c.abs, c.rel, c.norm)), 0);
        std::vector<VList::Cmd> cmds = vl.cmds();
        ASSERT_EQ(cmds.size(), c.chords + 1);
        EXPECT_EQ(cmds[0].cmd, ZV_VLIST_LINE_MOVE);
        EXPECT_EQ(vl.draws(), c.chords);
        // Every point lies on the circle of radius 10 about the origin.
        for (const VList::Cmd &p : cmds) EXPECT_NEAR(hypot(p.p[0], p.p[1]), 10.0, 1e-9);
        const VList::Cmd &last = cmds.back();
        EXPECT_NEAR(last.p[0], c.full ? 10.0 : 0.0, 1e-9);
        EXPECT_NEAR(last.p[1], c.full ? 0.0 : 10.0, 1e-9);
    }
}

TEST(SketchDraw, ArcsRunTheirWayAroundTheirCentre) {
    // From (1,0) to (-1,0), radius 1: counter-clockwise over the top, clockwise under it.
    for (int orient : {0, 1}) {
        Sketch s;
        s.vertex(1, 0).vertex(-1, 0).arc(0, 1, 1, 1, orient);
        VList vl;
        EXPECT_EQ(plot(s, vl, tolerances(0, 0, 0)), 0);
        std::vector<VList::Cmd> cmds = vl.cmds();
        ASSERT_EQ(cmds.size(), 5u);
        EXPECT_NEAR(cmds[2].p[0], 0.0, 1e-12);
        EXPECT_NEAR(cmds[2].p[1], orient ? -1.0 : 1.0, 1e-12);
    }
    // The placement maps sketch coordinates into model space.
    Sketch s;
    s.vertex(1, 0).vertex(-1, 0).arc(0, 1, 1, 1, 0);
    VSET(s.rec()->V, 0, 0, 5);
    VSET(s.rec()->u_vec, 0, 2, 0);
    VSET(s.rec()->v_vec, 0, 0, 1);
    VList vl;
    plot(s, vl, tolerances(0, 0, 0));
    EXPECT_NEAR(vl.cmds()[2].p[1], 0.0, 1e-12);
    EXPECT_NEAR(vl.cmds()[2].p[2], 6.0, 1e-12);
    EXPECT_NEAR(vl.cmds()[0].p[1], 2.0, 1e-12);
}

TEST(SketchDraw, DegenerateArcsAreLoggedAndSkipped) {
    struct Case {
        const char *name;
        double radius;
        int end;
        const char *log;
    } cases[] = {
        {"radius shorter than half the chord", 0.5, 1,
         "Impossible radius for specified start and end points in circular arc\n"},
        {"ends together", 1, 0,
         "start and end points are too close together in circular arc of sketch\n"},
        {"tiny radius", 1e-80, 1, "Radius too small in sketch!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sketch s;
        s.vertex(0, 0).vertex(2, 0).arc(0, c.end, c.radius, 0, 0);
        VList vl;
        LogCapture log;
        EXPECT_EQ(plot(s, vl, tolerances(0, 0, 0)), 0);
        EXPECT_EQ(log.text(), c.log);
        EXPECT_TRUE(vl.cmds().empty());
    }
}

TEST(SketchDraw, BadSegmentsCountAndTheRestIsDrawn) {
    Sketch s;
    s.square().line(0, 4);
    VList vl;
    LogCapture log;
    EXPECT_EQ(plot(s, vl, tolerances(0, 0, 0)), -1);
    EXPECT_EQ(log.text(), "WARNING: Errors in sketch (1 segments reference non-existent vertices)\n");
    EXPECT_EQ(vl.draws(), 4u);

    struct Case {
        const char *name;
        std::vector<int> pts;
        int errors;
        const char *log;
    } cases[] = {
        {"degree 0", {1}, 1, "g_sketch: ERROR: Bezier curve with illegal degree (0)\n"},
        {"degree 0 naming a missing vertex", {9}, 2,
         "g_sketch: ERROR: Bezier curve with illegal degree (0)\n"},
        {"degree 2 naming a missing vertex", {0, 1, -1}, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sketch b;
        b.square().bezier(c.pts);
        VList v2;
        LogCapture l2;
        EXPECT_EQ(seg_to_vlist(&v2.head, nullptr, b.rec()->V, b.rec()->u_vec, b.rec()->v_vec,
                               b.rec(), b.curve().segment[4]),
                  c.errors);
        EXPECT_EQ(l2.text(), c.log);
        EXPECT_TRUE(v2.cmds().empty());
    }
    Sketch empty;
    VList v3;
    EXPECT_EQ(plot(empty, v3, tolerances(0, 0, 0)), 0);
    EXPECT_TRUE(v3.cmds().empty());
}

TEST(SketchDraw, BezierCurvesFollowTheirControlPolygon) {
    Sketch s;
    s.vertex(0, 0).vertex(1, 2).vertex(3, 2).vertex(4, 0).bezier({0, 3});
    s.bezier({0, 1, 2, 3});
    VList line, curve;
    zg_tess_tol t = tolerances(0.01, 0, 0);
    EXPECT_EQ(seg_to_vlist(&line.head, &t, s.rec()->V, s.rec()->u_vec, s.rec()->v_vec, s.rec(),
                           s.curve().segment[0]),
              0);
    EXPECT_EQ(line.cmds().size(), 2u);
    EXPECT_EQ(seg_to_vlist(&curve.head, &t, s.rec()->V, s.rec()->u_vec, s.rec()->v_vec, s.rec(),
                           s.curve().segment[1]),
              0);
    std::vector<VList::Cmd> cmds = curve.cmds();
    ASSERT_GT(cmds.size(), 4u);
    EXPECT_EQ(cmds.front().p[0], 0.0);
    EXPECT_EQ(cmds.back().p[0], 4.0);
    // The curve's top, at t = 0.5, is y = 1.5; the drawing comes within the tolerance.
    double top = 0;
    for (const VList::Cmd &c : cmds) top = fmax(top, c.p[1]);
    EXPECT_NEAR(top, 1.5, 0.05);
    EXPECT_LE(top, 2.0);
}

TEST(SketchDraw, NurbsCurvesAreSampled) {
    // A quadratic arch from (0,0) over (1,2) to (2,0), and a rational quarter circle about the
    // origin whose middle control vertex is stored in weighted coordinates.
    const double w = sqrt(0.5);
    Sketch s;
    s.vertex(0, 0).vertex(1, 2).vertex(2, 0).vertex(1, 0).vertex(w, w).vertex(0, 1);
    s.nurb(3, 0, {0, 0, 0, 1, 1, 1}, {0, 1, 2});
    s.nurb(3, 1, {0, 0, 0, 1, 1, 1}, {3, 4, 5}, {1, w, 1});
    s.nurb(2, 0, {0, 0, 1, 2, 2}, {0, 1, 2});

    zg_tess_tol coarse = tolerances(0.1, 0, 0);
    VList arch;
    ASSERT_EQ(seg_to_vlist(&arch.head, &coarse, s.rec()->V, s.rec()->u_vec, s.rec()->v_vec,
                           s.rec(), s.curve().segment[0]),
              0);
    std::vector<VList::Cmd> a = arch.cmds();
    ASSERT_GE(a.size(), 4u);
    EXPECT_NEAR(a.back().p[0], 2.0, 1e-12);
    double top = 0;
    for (const VList::Cmd &c : a) top = fmax(top, c.p[1]);
    EXPECT_LE(top, 1.0 + 1e-12);

    VList quarter;
    seg_to_vlist(&quarter.head, &coarse, s.rec()->V, s.rec()->u_vec, s.rec()->v_vec, s.rec(),
                 s.curve().segment[1]);
    for (const VList::Cmd &c : quarter.cmds())
        EXPECT_NEAR(hypot(c.p[0], c.p[1]), 1.0, 1e-9);  // every point on the circle

    VList polygon;
    seg_to_vlist(&polygon.head, &coarse, s.rec()->V, s.rec()->u_vec, s.rec()->v_vec, s.rec(),
                 s.curve().segment[2]);
    EXPECT_EQ(polygon.cmds().size(), 3u);

    LogCapture log;
    zg_tess_tol fine = tolerances(1e-12, 0, 0);
    VList dense;
    seg_to_vlist(&dense.head, &fine, s.rec()->V, s.rec()->u_vec, s.rec()->v_vec, s.rec(),
                 s.curve().segment[0]);
    EXPECT_EQ(dense.cmds().size(), 501u);
    EXPECT_EQ(log.text().rfind("num_intervals was ", 0), 0u) << log.text();
    EXPECT_NE(log.text().find(", clamped to 500\n"), std::string::npos);
}

TEST(SketchDraw, MalformedNurbsCountAsErrors) {
    Sketch s;
    s.vertex(0, 0).vertex(1, 2).vertex(2, 0);
    s.nurb(3, 0, {0, 0, 0, 1, 1, 1}, {0, 1, 7});   // a missing vertex
    s.nurb(3, 0, {0, 0, 0, 1, 1}, {0, 1, 2});      // one knot short
    s.nurb(3, 0, {0, 1, 0, 1, 1, 1}, {0, 1, 2});   // falling knots
    s.nurb(3, 0, {0, 0, 0, 0, 0, 0}, {0, 1, 2});   // no span
    VList vl;
    zg_tess_tol t = tolerances(0.1, 0, 0);
    EXPECT_EQ(plot(s, vl, t), -1);
    EXPECT_TRUE(vl.cmds().empty());
}

// An object record holding an annotation, released with the record.
struct Annot {
    rt_db_internal ip;
    Annot() {
        RT_DB_INTERNAL_INIT(&ip);
        ip.idb_major_type = 1;
        ip.idb_type = ID_ANNOT;
        ip.idb_functab = &OBJ[ID_ANNOT];
        auto *a = (rt_annot_internal *)zu_calloc(1, sizeof(rt_annot_internal), "test annot");
        a->magic = RT_ANNOT_INTERNAL_MAGIC;
        VSET(a->V, 1, 2, 3);
        ip.idb_ptr = a;
    }
    ~Annot() { rt_db_free_internal(&ip); }
    rt_annot_internal *rec() { return static_cast<rt_annot_internal *>(ip.idb_ptr); }
    // Takes the vertices and segments of a sketch.
    void take(Sketch &s) {
        rt_annot_internal *a = rec();
        std::swap(a->vert_count, s.rec()->vert_count);
        std::swap(a->verts, s.rec()->verts);
        std::swap(a->ant.count, s.curve().count);
        std::swap(a->ant.segments, s.curve().segment);
        std::swap(a->ant.reverse, s.curve().reverse);
    }
    void text(const char *label, int ref, int pos) {
        auto *t = (txt_seg *)zu_calloc(1, sizeof(txt_seg), "test");
        t->magic = ANN_TSEG_MAGIC;
        zu_vls_init(&t->label);
        zu_vls_strcpy(&t->label, label);
        t->ref_pt = ref;
        t->rel_pos = pos;
        t->txt_size = 10;
        rt_ant &ant = rec()->ant;
        ant.segments =
            (void **)zu_realloc(ant.segments, (ant.count + 1) * sizeof(void *), "test segs");
        ant.reverse = (int *)zu_realloc(ant.reverse, (ant.count + 1) * sizeof(int), "test rev");
        ant.segments[ant.count] = t;
        ant.reverse[ant.count] = 0;
        ant.count++;
    }
    int plot(VList &vl, double abs = 0) {
        zg_tess_tol t = tolerances(abs, 0, 0);
        return rt_annot_plot(&vl.head, &ip, &t, nullptr, nullptr);
    }
};

TEST(AnnotDraw, TheDrawingIsOneDisplayBlockAtV) {
    Annot empty;
    VList vl;
    EXPECT_EQ(empty.plot(vl), 0);
    std::vector<VList::Cmd> cmds = vl.cmds();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].cmd, ZV_VLIST_DISPLAY_BEGIN);
    EXPECT_EQ(cmds[0].p, (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(cmds[1].cmd, ZV_VLIST_DISPLAY_END);

    Sketch s;
    s.square().line(0, 4).arc(0, 1, -1, 0, 0);
    Annot a;
    a.take(s);
    VList v2;
    LogCapture log;
    EXPECT_EQ(a.plot(v2), -1);
    EXPECT_EQ(log.text(),
              "WARNING: Errors in annotation (1 segments reference non-existent vertices)\n");
    cmds = v2.cmds();
    EXPECT_EQ(cmds.back().cmd, ZV_VLIST_DISPLAY_END);
    EXPECT_EQ(v2.draws(), 4u + 8u);  // the square and the full circle in 8 chords
    // Inside the block, points are offsets from V.
    EXPECT_EQ(cmds[1].p, (std::array<double, 3>{0, 0, 0}));
}

TEST(AnnotDraw, ArcChordsRoundUpToAtLeastThree) {
    // Radius 1; the step is pi/4 unless the absolute tolerance makes it finer.
    struct Case {
        double sweep_steps;  // the arc's sweep in steps of pi/4
        int orient;
        size_t chords;
    } cases[] = {{2.0, 0, 3}, {2.1, 0, 3}, {4.5, 0, 5}, {8.0 - 2.1, 1, 5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sweep_steps);
        double a = c.sweep_steps * M_PI / 4;
        Sketch s;
        s.vertex(1, 0).vertex(cos(a), sin(a)).arc(0, 1, 1, a < M_PI, c.orient);
        if (c.orient) {
            // Clockwise from (1,0) to the end: the sweep is 2pi - a the other way round.
            ((carc_seg *)s.curve().segment[0])->center_is_left = a > M_PI;
        }
        Annot an;
        an.take(s);
        VList vl;
        EXPECT_EQ(an.plot(vl), 0);
        EXPECT_EQ(vl.draws(), c.chords);
    }
}

TEST(AnnotDraw, TextIsPlacedByItsPositionCode) {
    Sketch s;
    s.vertex(100, 50);
    Annot a;
    a.take(s);
    a.text("AB", 0, RT_TXT_POS_MC);
    VList first, second;
    EXPECT_EQ(a.plot(first), 0);
    EXPECT_EQ(a.plot(second), 0);
    std::vector<VList::Cmd> c1 = first.cmds(), c2 = second.cmds();
    ASSERT_EQ(c1.size(), c2.size());
    for (size_t i = 0; i < c1.size(); i++) EXPECT_EQ(c1[i].p, c2[i].p);

    // Centred: the strokes' box straddles the reference vertex both ways.
    double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
    for (size_t i = 1; i + 1 < c1.size(); i++)
        for (int k = 0; k < 2; k++) {
            lo[k] = fmin(lo[k], c1[i].p[k]);
            hi[k] = fmax(hi[k], c1[i].p[k]);
        }
    EXPECT_LT(lo[0], 100);
    EXPECT_GT(hi[0], 100);
    EXPECT_NEAR((lo[0] + hi[0]) / 2, 100, 1.0);
    EXPECT_LT(lo[1], 50);
    EXPECT_GT(hi[1], 50);

    Annot bad;
    Sketch t;
    t.vertex(0, 0);
    bad.take(t);
    bad.text("x", 1, 5);
    bad.text("x", 0, 10);
    VList v3;
    LogCapture log;
    EXPECT_EQ(bad.plot(v3), -1);
    EXPECT_NE(log.text().find("(2 segments"), std::string::npos);
}

}  // namespace
